// Meeting recordings: started after consent, sent in chunks of raw audio (never JSON text),
// stopped, then "transcribed" after a short while, with an event stream of each change.
import { randomUUID } from 'node:crypto';
import type * as r from '../../../page/src/api/records';
import { type Handlers, Stream, signedIn } from '../call';
import { type Wire, iso } from '../fixtures';
import { refuse } from '../http';
import { writeEvent } from './ask';
import { pageOf, sourceItemsOf } from './connectors';
import { type RecordingState, type World, contentOf, now } from '../world';

/** Meetings in one page of the meetings list. */

/** A recording's stream ends once it reaches one of these. */
const FINAL = new Set(['done', 'failed', 'waiting_for_hours']);

function recordingOf(world: World, id: string, personId: string): RecordingState {
  const state = world.recordings.get(id);
  if (!state || state.ownerId !== personId) throw refuse(404, 'not_found', 'That recording isn’t here.');
  return state;
}

function changed(state: RecordingState): void {
  for (const listener of state.listeners) listener();
}

function finishLater(world: World, state: RecordingState): void {
  setTimeout(() => {
    if (state.recording.status !== 'transcribing') return;
    state.recording.status = 'done';
    state.recording.message = 'Your meeting notes are ready.';
    state.recording.progress = '';
    changed(state);
  }, world.settings.transcribeMs);
}

/** After a restart: the recordings that were being transcribed are finished as usual. */
export function finishTranscribing(world: World): void {
  for (const state of world.recordings.values()) {
    if (state.recording.status === 'transcribing') finishLater(world, state);
  }
}

function meetingOf(world: World, state: RecordingState): Wire<typeof r.Meeting> {
  const { recording } = state;
  const area = contentOf(world, state.cortelId).areas[0];
  if (!area) throw refuse(409, 'no_area', 'This cortel has no area.');
  const minutes = Math.max(1, Math.round(recording.durationS / 60));
  return {
    recordingId: recording.id,
    title: recording.title,
    startedAt: recording.startedAt,
    length: `${minutes} min`,
    durationS: recording.durationS,
    where: 'This computer',
    surface: recording.surface,
    status: recording.status,
    area: { id: area.id, slug: area.slug, name: area.name, color: area.color },
    project: recording.project,
    people: [],
    summary: recording.status === 'done' ? 'A short meeting recorded on this computer.' : '',
    decisions: [],
    keyPoints: [],
    actions: [],
    transcript: [],
    toCheckGroupId: null,
    audioDeleteAt: null,
    hoursUsed: '0.1 of 10 hours',
    hoursUsedPercent: 1,
    mine: true,
    ...state.note,
  };
}

/** A recording made from an uploaded file: its notes are being written, and its audio is the file. */
export function recordingFromUpload(
  world: World,
  owner: { personId: string; cortelId: string },
  id: string,
  audio: Wire<typeof r.StoredFile>,
  projectId: string | undefined,
): void {
  const project = contentOf(world, owner.cortelId).projects.find((p) => p.id === projectId);
  const recording: Wire<typeof r.Recording> = {
    id,
    title: audio.name.replace(/\.[^.]*$/, '') || 'Recording',
    surface: 'upload',
    status: 'transcribing',
    startedAt: iso(now(world)),
    durationS: 0,
    chunksReceived: 0,
    noticeSent: false,
    project: project ? { id: project.id, slug: project.slug, name: project.name } : null,
    message: 'Writing the notes.',
    progress: '0%',
  };
  const state: RecordingState = {
    recording, chunks: new Map(), ownerId: owner.personId, cortelId: owner.cortelId, listeners: new Set(), live: null, note: { audio },
  };
  world.recordings.set(id, state);
  finishLater(world, state);
}

export const recordingHandlers: Handlers = {
  startRecording: (call) => {
    const { world, body } = call;
    const session = signedIn(call);
    const project = contentOf(world, session.cortelId).projects.find((p) => p.id === body.projectId);
    const recording: Wire<typeof r.Recording> = {
      id: randomUUID(),
      title: body.title?.trim() || 'Meeting',
      surface: body.surface,
      status: 'recording',
      startedAt: iso(now(world)),
      durationS: 0,
      chunksReceived: 0,
      noticeSent: body.noticeSent,
      project: project ? { id: project.id, slug: project.slug, name: project.name } : null,
      message: 'Recording.',
      progress: '',
      deviceId: body.deviceId ?? null,
    };
    world.recordings.set(recording.id, {
      recording,
      chunks: new Map(),
      ownerId: session.personId,
      cortelId: session.cortelId,
      listeners: new Set(),
      live: null,
    });
    return {
      recording,
      hoursLeft: 10,
      transcriptionWaits: false,
      notice: {
        chat: 'Quillon is taking notes of this meeting.',
        spoken: 'This meeting is being recorded for notes.',
      },
    };
  },

  uploadRecordingChunk: (call) => {
    const { world, params, body } = call;
    const state = recordingOf(world, params.id, signedIn(call).personId);
    if (state.recording.status !== 'recording') {
      throw refuse(409, 'stopped', 'This recording has stopped; no more chunks are taken.');
    }
    const bytes = body instanceof Blob ? body.size : body.byteLength;
    state.chunks.set(params.seq, bytes);
    state.recording.chunksReceived = state.chunks.size;
    state.recording.durationS = state.chunks.size * 30;
    changed(state);
    return { received: state.chunks.size, bytes };
  },

  stopRecording: (call) => {
    const { world, params } = call;
    const state = recordingOf(world, params.id, signedIn(call).personId);
    if (state.recording.status === 'recording') {
      state.recording.status = 'transcribing';
      state.recording.message = 'Writing the notes.';
      state.recording.progress = '0%';
      changed(state);
      finishLater(world, state);
    }
    return { recording: state.recording };
  },

  getRecording: (call) => ({
    recording: recordingOf(call.world, call.params.id, signedIn(call).personId).recording,
  }),

  recordingChunks: (call) => ({
    chunks: [...recordingOf(call.world, call.params.id, signedIn(call).personId).chunks.keys()].sort((a, b) => a - b),
  }),

  recordingEvents: (call) => {
    const state = recordingOf(call.world, call.params.id, signedIn(call).personId);
    const script = call.script?.stream;
    return new Stream(async (out) => {
      let wake = () => {};
      const listener = () => wake();
      state.listeners.add(listener);
      try {
        for (let sent = 0; ; sent++) {
          const seen = new Promise<void>((resolve) => (wake = resolve));
          const text = out.frame(state.recording);
          // A scripted stream ends after its first event ("early"), or is cut in the middle of
          // its second ("error"), as a dropped connection would leave it.
          if (script?.end === 'error' && sent === 1) {
            out.raw(text.slice(0, Math.floor(text.length / 2)));
            return;
          }
          if (script) await writeEvent(out, text, script);
          else out.raw(text);
          if (FINAL.has(state.recording.status)) return;
          if (script?.end === 'early') return;
          await Promise.race([seen, out.closed]);
          if (out.isClosed()) return;
        }
      } finally {
        state.listeners.delete(listener);
      }
    });
  },

  getRecordingNote: (call) =>
    meetingOf(call.world, recordingOf(call.world, call.params.id, signedIn(call).personId)),

  getMeeting: (call) =>
    meetingOf(call.world, recordingOf(call.world, call.params.id, signedIn(call).personId)),

  listSourceItems: (call) => {
    const { world, params, query } = call;
    if (params.id !== 'rec') return sourceItemsOf(call);
    const session = signedIn(call);
    const mine = [...world.recordings.values()]
      .filter((state) => state.cortelId === session.cortelId && state.ownerId === session.personId)
      .map((state) => state.recording)
      .sort((a, b) => b.startedAt.localeCompare(a.startedAt));
    return pageOf(
      mine.map((recording) => ({
        id: recording.id,
        app: 'rec',
        kind: 'meeting' as const,
        title: `Recording · ${recording.title}`,
        url: null,
        author: null,
        at: recording.startedAt,
        openLabel: 'Open meeting',
        link: { kind: 'meeting' as const, recordingId: recording.id, atMs: null },
        kept: recording.status === 'done' ? 1 : 0,
        toCheck: 0,
        preview: null,
        durationS: recording.durationS,
        project: recording.project,
        canMove: false,
      })),
      query.cursor,
    );
  },
};
