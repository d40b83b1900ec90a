// The meeting recorder of the main window: starts the desktop capture and the service's recording
// together, carries the chunks to the uploader and the live audio to live text, keeps the tray's
// clock, pauses, stops and finishes; after a reload it picks up what the desktop still records.
// The view (the sheet and the recording bar) holds one of these while it is shown.
import { ApiError, type ApiClient } from '../../api/client';
import type { AttachedCapture, CaptureAdapter, CaptureChunk, CaptureSession } from '../../bridge/host';
import type { RecState, RecordingControls } from '../../domain/recording/slice';
import type { Clock } from '../../bridge/records';
import { chunkBody } from '../../domain/recording/bodies';
import { finishMeeting, type MeetingHandle } from '../../domain/recording/finish';
import { noticeKey, type RecordingReports } from '../../domain/recording/follow';
import type { LiveFrame } from '../../domain/recording/live-client';
import { liveKey, type LiveTextHub } from '../../domain/recording/live-hub';
import { within } from '../../domain/recording/schedule';
import { handedOver, tellClock } from '../../domain/recording/tell';
import { uploader } from '../../domain/recording/uploader';
import {
  RESTART_UNREAD, collector, finishHeldVoiceNote, restartNotice, type Collector,
} from '../../domain/recording/voice-note';

export const WHAT = 'Mic and computer audio';
export const START_FAILED = 'Couldn’t start the recording. Try again.';
export const STOP_FAILED = 'Couldn’t stop the recording. Press Stop to try again.';
export const NO_NOTE_KEPT =
  'Quillon couldn’t keep a note of this meeting. If it closes without warning, it can’t finish the recording for you.';
const clockTime = new Intl.DateTimeFormat('en-GB', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
/** The recording's recorder died: the desktop's sentence, then when the audio stops. */
export const recorderDied = (why: string, atMs: number) =>
  `${why} The recording ended at ${clockTime.format(atMs)}: what was recorded until then is being saved, and nothing after ${clockTime.format(atMs)} was recorded.`;
export const PICK_UP_FAILED =
  'Quillon restarted while you were recording and couldn’t pick the recording up yet. It will try again.';

/** How long a stopping meeting's kept parts may take to come again after a reload. */
const RESENT_WAIT_MS = 30_000;
const ATTACH_AGAIN_MS = 10_000;

type Live = Pick<LiveTextHub, 'expectLive' | 'liveFrame' | 'startLive' | 'cancelLive' | 'stopLive'>;

export interface RecorderDeps {
  client: ApiClient;
  capture: CaptureAdapter;
  cortelId: () => string;
  rec: () => RecState;
  setRec: (change: (rec: RecState) => RecState) => void;
  controls: { current: RecordingControls | null };
  live: Live;
  /** The session flag and the host's live audio: live text can run. */
  liveAvailable: boolean;
  reports: RecordingReports;
  /** Shows a sentence to the person; `error` for what went wrong. */
  notify: (text: string, error?: boolean) => void;
  /** Puts words into the Ask box and opens it. */
  toAskBox: (text: string) => void;
  storage?: Pick<Storage, 'getItem' | 'setItem'>;
  /** This computer's id, which the meeting is opened with. */
  deviceId?: () => string;
  now?: () => number;
}

export interface StartChoice {
  projectId: string | null;
  /** The sheet's "Live transcript" switch. */
  live: boolean;
}

interface Current extends MeetingHandle {
  session: CaptureSession;
}

function stored(storage: Pick<Storage, 'getItem'> | undefined, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function store(storage: Pick<Storage, 'setItem'> | undefined, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // Without session storage a reload shows no notice and no live text: nothing is lost.
  }
}

/** The desktop's own sentence for a refused capture. */
const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

/** Still recording before stopping; a recording's own order otherwise. */
const recordingFirst = (items: readonly AttachedCapture[]) =>
  [...items].sort((a, b) => Number(a.stopping) - Number(b.stopping));

export function makeRecorder(deps: RecorderDeps) {
  const { client, capture, live, reports, notify } = deps;
  const now = deps.now ?? Date.now;
  const storage = deps.storage ?? globalThis.sessionStorage;
  let current: Current | null = null;
  let pickUpNoticeShown = false;
  let gone = false;

  const onFrame = (frame: unknown) => live.liveFrame(frame as LiveFrame);

  function clockOf(handle: Current, rec: RecState, pausedSinceMs: number | null): Clock {
    return {
      recordingId: handle.recordingId,
      kind: 'meeting',
      cortelId: deps.cortelId(),
      startedAtMs: rec.startedAt ?? now(),
      pausedMs: rec.pausedMs,
      pausedSinceMs,
    };
  }

  function makeCurrent(handle: Current): void {
    current = handle;
    deps.controls.current = {
      recordingId: handle.recordingId,
      stop,
      pause: () => pauseOrResume(false),
      resume: () => pauseOrResume(true),
    };
  }

  function handleOf(session: CaptureSession, recordingId: string): Current {
    return {
      recordingId,
      uploader: uploader(client, recordingId, session.ack),
      stop: session.stop,
      pause: session.pause,
      resume: session.resume,
      handedOver: session.handedOver,
      clock: session.clock,
      ...(session.level ? { level: session.level } : {}),
      session,
    };
  }

  /** Starts a meeting; false when it did not start (the sheet stays open). */
  async function start(choice: StartChoice): Promise<boolean> {
    const wantLive = deps.liveAvailable && choice.live;
    if (wantLive) live.expectLive();
    const early: CaptureChunk[] = [];
    let send: ((chunk: CaptureChunk) => void) | null = null;
    // The capture can end on its own before the service has answered: that is seen once the
    // recording has its handle.
    let died: { why: string; atMs: number } | null = null;
    let onDied: (() => void) | null = null;
    const onFailed = (why: string) => {
      died = { why, atMs: now() };
      onDied?.();
    };
    let session: CaptureSession;
    try {
      session = await capture.start('meeting', (chunk) => (send ? send(chunk) : early.push(chunk)), {
        onFailed,
        ...(wantLive ? { live: true, onFrame } : {}),
      });
    } catch (error) {
      live.cancelLive();
      notify(messageOf(error, START_FAILED), true);
      return false;
    }
    let answer;
    try {
      answer = await client.call('startRecording', {
        body: {
          surface: 'desktop',
          consent: true,
          noticeSent: false,
          ...(choice.projectId ? { projectId: choice.projectId } : {}),
          ...(deps.deviceId ? { deviceId: deps.deviceId() } : {}),
        },
      });
    } catch (error) {
      // Nothing reached the service: the capture stops and its audio goes, so that nothing
      // records unseen and the one recording slot is free again.
      live.cancelLive();
      console.error('Could not start the recording at the service', error);
      await session.stop().catch((stopError: unknown) => console.error('Could not stop the capture of a recording that did not start', stopError));
      handedOver(session, true);
      notify(error instanceof ApiError ? (error.refusal ?? START_FAILED) : START_FAILED, true);
      return false;
    }
    const id = answer.recording.id;
    const notice = answer.notice.chat;
    store(storage, noticeKey(id), notice);
    const handle = handleOf(session, id);
    const startedAt = now();
    deps.setRec(() => ({
      phase: 'on', paused: false, startedAt, pausedMs: 0, pauseStarted: null, consent: true, recordingId: id, notice, what: WHAT,
    }));
    if (wantLive) {
      store(storage, liveKey(id), '1');
      live.startLive(id);
    }
    send = (chunk) => void handle.uploader.send(chunk.index, chunkBody(chunk));
    for (const chunk of early.splice(0)) send(chunk);
    makeCurrent(handle);
    // The meeting's name goes to the desktop first, also when the recording has ended meanwhile:
    // after a crash its audio finds this meeting by it.
    const noted = session.clock({ recordingId: id, kind: 'meeting', cortelId: deps.cortelId(), startedAtMs: startedAt, pausedMs: 0, pausedSinceMs: null });
    onDied = () => void ended(handle, died!);
    if (died) onDied();
    noted.catch((error: unknown) => {
      console.error('Could not keep a note of the meeting being recorded', error);
      // Once it is finished nothing is left that a note would save.
      if (current === handle) notify(NO_NOTE_KEPT, true);
    });
    return true;
  }

  async function pauseOrResume(resume: boolean): Promise<void> {
    const handle = current;
    const rec = deps.rec();
    if (!handle || rec.paused !== resume) return;
    const at = now();
    const pausedMs = resume ? rec.pausedMs + (at - (rec.pauseStarted ?? at)) : rec.pausedMs;
    await (resume ? handle.resume() : handle.pause());
    tellClock(handle, clockOf(handle, { ...rec, pausedMs }, resume ? null : at));
    deps.setRec((state) => ({ ...state, paused: !resume, pausedMs, pauseStarted: at }));
  }

  async function stop(): Promise<void> {
    const handle = current;
    if (!handle) return;
    current = null;
    deps.controls.current = null;
    try {
      await handle.stop();
    } catch (error) {
      makeCurrent(handle);
      console.error('Could not stop the recording', error);
      notify(STOP_FAILED, true);
      return;
    }
    await finish(handle);
  }

  /** The recording stopped without Stop (its recorder died): it ends here as if stopped, and
   * the person hears from when the audio is missing. */
  async function ended(handle: Current, died: { why: string; atMs: number }): Promise<void> {
    if (current !== handle) return;
    current = null;
    deps.controls.current = null;
    notify(recorderDied(died.why, died.atMs), true);
    await finish(handle);
  }

  async function finish(handle: Current): Promise<void> {
    deps.setRec((rec) => ({ ...rec, phase: 'processing', consent: false }));
    const id = handle.recordingId;
    const liveStopped = live.stopLive();
    if (stored(storage, liveKey(id)) !== null) store(storage, liveKey(id), 'stopped');
    await Promise.all([
      liveStopped.catch((error: unknown) => console.error('Could not stop the live text', error)),
      finishMeeting(client, handle, { afterReload: false, openNote: true, canReattach: true }, reports),
    ]);
  }

  /** Shows the words of a voice note found after a reload, while the view is there. */
  function showWords(text: string, later: boolean): boolean {
    if (gone) return false;
    if (text) deps.toAskBox(text);
    notify(restartNotice(later, text !== ''));
    return true;
  }

  async function pickUpVoiceNote(item: AttachedCapture, collected: Collector): Promise<void> {
    collected.expect(item.flushed);
    try {
      await finishHeldVoiceNote(item, collected, client, showWords);
    } catch (error) {
      console.error('Could not read the voice note that was running when the page reloaded', error);
      notify(RESTART_UNREAD, true);
    }
  }

  async function pickUpMeeting(item: AttachedCapture, kept: CaptureChunk[], takesBar: boolean, route: (handler: (chunk: CaptureChunk) => void) => void): Promise<void> {
    const clock = item.clock;
    const id = clock?.recordingId;
    if (!clock || !id) {
      console.error(`The meeting ${item.id} the desktop kept names no recording, and is left`);
      return;
    }
    const handle = handleOf(item.session, id);
    let came = 0;
    let allCame!: () => void;
    const all = new Promise<void>((resolve) => (allCame = resolve));
    const take = (chunk: CaptureChunk) => {
      came += 1;
      void handle.uploader.send(chunk.index, chunkBody(chunk));
      if (came >= item.flushed) allCame();
    };
    if (item.flushed === 0) allCame();
    if (takesBar) {
      deps.setRec(() => ({
        phase: item.stopping ? 'processing' : 'on',
        paused: clock.pausedSinceMs !== null,
        startedAt: clock.startedAtMs,
        pausedMs: clock.pausedMs,
        pauseStarted: clock.pausedSinceMs,
        consent: false,
        recordingId: id,
        notice: stored(storage, noticeKey(id)),
        what: WHAT,
      }));
    }
    for (const chunk of kept.splice(0)) take(chunk);
    route(take);
    if (item.stopping) {
      if (!(await within(all, RESENT_WAIT_MS))) {
        console.error(`Only ${came} of the ${item.flushed} parts of the meeting ${id} that the desktop kept came: handing it over with those`);
      }
      await finishMeeting(client, handle, { afterReload: true, openNote: takesBar, canReattach: true }, reports);
      return;
    }
    if (!takesBar) {
      // One bar for one meeting: any other one still recording here is ended and finished.
      await item.session.stop().catch((error: unknown) => console.error('Could not stop a second meeting found after a reload', error));
      await finishMeeting(client, handle, { afterReload: true, openNote: false, canReattach: true }, reports);
      return;
    }
    makeCurrent(handle);
    if (deps.liveAvailable && stored(storage, liveKey(id)) === '1') live.startLive(id, true);
    if (item.stopRequested) await stop();
  }

  /** Picks up the recordings the desktop still holds for this cortel, once per appearance. */
  async function pickUp(): Promise<void> {
    const kept = new Map<string, CaptureChunk[]>();
    const routes = new Map<string, (chunk: CaptureChunk) => void>();
    const onChunk = (chunk: CaptureChunk, id: string) => {
      const route = routes.get(id);
      if (route) route(chunk);
      else kept.set(id, [...(kept.get(id) ?? []), chunk]);
    };
    let attached: AttachedCapture[];
    try {
      attached = await capture.attach(deps.cortelId(), onChunk, deps.liveAvailable ? { onFrame } : {});
    } catch (error) {
      console.error('Could not listen again to the recordings that were running', error);
      if (!pickUpNoticeShown) {
        pickUpNoticeShown = true;
        notify(PICK_UP_FAILED, true);
      }
      if (!gone) setTimeout(() => void (gone ? undefined : pickUp()), ATTACH_AGAIN_MS);
      return;
    }
    let barTaken = current !== null;
    const work: Promise<void>[] = [];
    for (const item of recordingFirst(attached)) {
      const chunks = kept.get(item.id) ?? [];
      kept.set(item.id, chunks);
      if (item.kind === 'voice_note') {
        const collected = collector();
        for (const chunk of chunks.splice(0)) collected.add(chunk);
        routes.set(item.id, collected.add);
        work.push(pickUpVoiceNote(item, collected));
      } else if (item.kind === 'meeting') {
        const takesBar = !barTaken;
        barTaken = true;
        work.push(pickUpMeeting(item, chunks, takesBar, (route) => routes.set(item.id, route)));
      }
    }
    await Promise.all(work);
  }

  return {
    start,
    stop,
    pause: () => pauseOrResume(false),
    resume: () => pauseOrResume(true),
    pickUp,
    /** The level of the running meeting, when the desktop measures one. */
    level: (): (() => number) | null => current?.level ?? null,
    /** The view is shown (again). */
    enter: () => {
      gone = false;
    },
    /** The view went: a voice note's words have nowhere to go, and a failed attach is not retried. */
    leave: () => {
      gone = true;
    },
    present: () => !gone,
  };
}

export type Recorder = ReturnType<typeof makeRecorder>;

/** What the level meter shows of a level from 0 to 1. */
export function meterOf(level: number): number {
  if (level <= 0) return 0;
  return Math.min(1, Math.max(0, 1 + Math.log10(level) / 3));
}

/** A level at least this loud (−50 dB) counts as something heard. */
export const HEARD = 10 ** (-50 / 20);
/** The silence warning waits this long for anything to be heard. */
export const SILENCE_MS = 8_000;

/** Follows the level of one recording: the meter, and whether the silence warning is due (nothing
 * heard since the start, and 8 s gone). */
export function listening() {
  let heard = false;
  return (level: number, elapsed: number) => {
    if (level >= HEARD) heard = true;
    return { meter: meterOf(level), silent: !heard && elapsed >= SILENCE_MS };
  };
}

/** The recording time: minutes (not wrapping at an hour) and seconds, each at least two digits. */
export function elapsedText(ms: number): string {
  const seconds = Math.floor(ms / 1000);
  return `${String(Math.floor(seconds / 60)).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`;
}

/** How long the recording in the state has run, pauses left out. */
export function elapsedMs(rec: RecState, now: number): number {
  if (rec.phase !== 'on' || rec.startedAt === null) return 0;
  const until = rec.paused && rec.pauseStarted !== null ? rec.pauseStarted : now;
  return Math.max(0, until - rec.startedAt - rec.pausedMs);
}

/** The silence message of the platform. Linux names its own sound settings. */
export function silenceMessage(platform: 'mac' | 'windows' | 'linux'): string {
  const start = 'Nothing can be heard yet. Check that your microphone isn’t muted and that your call’s sound plays on this computer.';
  const where =
    platform === 'windows'
      ? 'If it still stays quiet, check that microphone access is on in Windows Settings → Privacy & security → Microphone.'
      : platform === 'linux'
        ? 'If it still stays quiet, check the input and output devices in this computer’s sound settings.'
        : 'If it still stays quiet, allow Quillon in System Settings → Privacy & Security, under Microphone and Screen & System Audio Recording.';
  return `${start} ${where} Still recording.`;
}
