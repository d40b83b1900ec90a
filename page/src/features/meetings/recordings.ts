// What the recording views hand to the controller: a finished meeting note.
import type { Meeting } from '../../api/records';
import { toast } from '../../kit/toast';
import { pageGroup } from '../../domain/to-check/groups';
import type { SliceCtx } from '../../shell/controller/slice';

function lowerFirst(text: string): string {
  return text === '' ? text : text[0]!.toLowerCase() + text.slice(1);
}

export function recordingActions(ctx: Pick<SliceCtx<object, never>, 'data' | 'hub'>) {
  const { data: store } = ctx;
  const warned = new Set<string>();

  function warnAboutHours(note: Meeting): void {
    const percent = note.hoursUsedPercent;
    if (percent === null || percent < 80 || warned.has(note.recordingId)) return;
    warned.add(note.recordingId);
    toast(`You’ve used ${percent}% of this month’s recording hours.`);
  }

  return {
    warnAboutHours,

    /** A meeting note that arrived while this window recorded: kept, and put in To check. */
    addLiveNote(note: Meeting): void {
      warnAboutHours(note);
      ctx.hub.noteArrived(note.recordingId);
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
          detail: `From a recording · ${note.decisions.length} ${note.decisions.length === 1 ? 'decision' : 'decisions'}, ${note.actions.length} action items`,
          area: note.area,
          recordingId: note.recordingId,
          items: [],
          createdAt: new Date().toISOString(),
        },
        note.toCheckGroupId,
      );
      const items = [...decisions, ...actions].map((item) => ({ ...item, project: note.project?.id ?? null }));
      store.set((state) => ({
        liveNotes: { ...state.liveNotes, [note.recordingId]: note },
        groups: [{ ...group, items, left: items }, ...state.groups.filter((shown) => shown.id !== group.id)],
      }));
    },
  };
}
