// What the recording views hand over: a finished meeting note, kept with the window's recording
// and put in To check.
import type { Meeting } from '../../api/records';
import { countPhrase } from '../../kit/format';
import { toast } from '../../kit/toast';
import { pageGroup } from '../../controller/to-check';
import type { SliceCtx } from '../../controller/slice';

function lowerFirst(text: string): string {
  return text === '' ? text : text[0]!.toLowerCase() + text.slice(1);
}

export function recordingActions(ctx: Pick<SliceCtx<object, 'recording'>, 'data' | 'needs' | 'answering'>) {
  const { data: store, answering } = ctx;
  const warned = new Set<string>();

  function warnAboutHours(note: Meeting): void {
    const percent = note.hoursUsedPercent;
    if (percent === null || percent < 80 || warned.has(note.recordingId)) return;
    warned.add(note.recordingId);
    toast(`You’ve used ${percent}% of this month’s recording hours.`);
  }

  return {
    warnAboutHours,

    /** A meeting note that arrived while this window recorded: kept, and put in To check when it
     * holds something To check can keep. */
    addLiveNote(note: Meeting): void {
      warnAboutHours(note);
      ctx.needs.recording.keepLiveNote(note);
      const decisions = note.decisions.map((decision, index) => ({
        id: decision.memoryId ?? `${note.recordingId}-decision-${index}`,
        text: decision.text,
        onServer: decision.memoryId !== null,
      }));
      const actions = note.actions.map((action, index) => ({
        id: `${note.recordingId}-action-${index}`,
        text: `${action.owner}: ${lowerFirst(action.text)} (${action.due})`,
        onServer: false,
      }));
      const group = pageGroup(
        {
          id: note.toCheckGroupId ?? `live-${note.recordingId}`,
          app: 'rec',
          title: `${note.title}, today`,
          detail: `From a recording · ${countPhrase(note.decisions.length, 'decision')}, ${countPhrase(note.actions.length, 'action item')}`,
          area: note.area,
          recordingId: note.recordingId,
          items: [],
          createdAt: new Date().toISOString(),
        },
        note.toCheckGroupId,
      );
      const items = [...decisions, ...actions].map((item) => ({ ...item, project: note.project?.id ?? null }));
      // Nothing the service keeps (a meeting where nothing was found, or only action items, which
      // live in the note alone) leaves nothing to check; a group answered already stays answered.
      const toCheck = items.some((item) => item.onServer) && !answering.has(group.serverId ?? group.id);
      if (toCheck) store.set((state) => ({ groups: [{ ...group, items, left: items }, ...state.groups.filter((shown) => shown.id !== group.id)] }));
    },
  };
}
