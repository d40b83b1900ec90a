// The session saver of one AI coding tool: a session is saved once it has been quiet for ten
// minutes, or at once when asked. Only the turns the service does not have yet go, and only
// when the person said something new in them. With the local reader ready, the memories it
// found go instead of the transcript; while it cannot run, the session waits in a list kept in
// the page storage, as it does when the tool must be connected again.
import type { Answered, ApiClient } from '../../api/client';
import { z } from '../../api/shapes';
import { readStored } from '../../kit/storage';
import type { Native } from '../../bridge/native';
import { type SourceConsent, connectionMissing } from '../capture-sync';
import { bytesOf } from '../../kit/base64';
import { noReaderInstalled, readerUnusable } from '../reader/client';
import { extractMemories } from '../reader/extract';
import type { ReadingInstructions, ReadingService } from '../reader/service';
import { codexSessionReader } from './codex';
import type { FileChange, ListingNative, SessionTool, SessionTranscript, Turn } from './transcript';

export const QUIET_MS = 600_000;
export const BATCH_TURNS = 200;
export const BATCH_CHARACTERS = 150_000;
export const WAITING_MOST = 500;

export const SAVE_FAILED = 'Could not save a coding session';
export const NO_TURNS_TAKEN = 'The cortel did not say how many turns of the session it has';

export type SaverNative = ListingNative & Pick<Native, 'readFile' | 'notify'>;
export type SaveAnswer = Answered<'captureSession'>;
/** Nothing sent, held back, a transcript the tool's reader could not read, or the service's
 * answers added up. */
export type CaptureResult = null | 'waiting' | 'unreadable' | SaveAnswer;
export interface Waiting {
  reason: string;
  paths: string[];
}

type Store = Pick<Storage, 'getItem' | 'setItem'>;
type Reading = () => Promise<ReadingService | null> | ReadingService | null;
type Project = Awaited<ReturnType<ReadingService['project']>>;

const SentCounts = z.record(z.string(), z.number().int().min(0));
const WaitingList = z.object({ reason: z.string(), paths: z.array(z.string()) }).nullable();

const saidSomething = (turns: readonly Turn[]) => turns.some((turn) => turn.role === 'user');

/** Turns in batches of at most 200 turns and 150000 characters; a longer turn goes alone. */
export function batches(turns: readonly Turn[]): Turn[][] {
  const all: Turn[][] = [];
  let batch: Turn[] = [];
  let characters = 0;
  for (const turn of turns) {
    if (batch.length > 0 && (batch.length >= BATCH_TURNS || characters + turn.text.length > BATCH_CHARACTERS)) {
      all.push(batch);
      batch = [];
      characters = 0;
    }
    batch.push(turn);
    characters += turn.text.length;
  }
  if (batch.length > 0) all.push(batch);
  return all;
}

function added(total: SaveAnswer | null, answer: SaveAnswer): SaveAnswer {
  return total ? { ...answer, saved: total.saved + answer.saved, toCheck: total.toCheck + answer.toCheck } : answer;
}

function turnsTaken(answer: SaveAnswer): number {
  if (answer.turnsTaken === undefined) throw new Error(NO_TURNS_TAKEN);
  return answer.turnsTaken;
}

const decoder = new TextDecoder();

/** Thrown inside a send when the saver was stopped during a wait. */
class Stopped extends Error {}

export class SessionSaver {
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();
  private readonly sending = new Map<string, Promise<CaptureResult>>();
  private readonly sent: Record<string, number>;
  private held: Waiting | null;
  private stopped = false;
  /** Why the local reader cannot run, learnt from a failed reading; cleared by `recheck`. */
  private cannotRunBecause: string | null = null;
  private toldConnectAgain = false;

  constructor(
    private readonly bridge: SaverNative,
    readonly tool: SessionTool,
    private readonly consent: SourceConsent,
    private readonly store: Store,
    private readonly clock: () => number = Date.now,
    private readonly quietMs = QUIET_MS,
    private readonly reading: Reading = () => null,
  ) {
    this.sent = readStored(tool.sentKey, SentCounts, {}, store);
    this.held = readStored(`${tool.sentKey}.waiting`, WaitingList, null, store);
  }

  /** Saves the tool's sessions changed since its source was agreed to: the quiet ones now, the
   * others when they have been quiet long enough. */
  async scan(): Promise<void> {
    if (this.stopped) return;
    const since = await this.consent.agreedAt();
    if (this.stopped || since === null || !(await this.client())) return;
    const files = await this.tool.list(this.bridge, since);
    for (const file of files) {
      if (this.stopped) return;
      if (file.modifiedMs < since || !this.tool.owns({ kind: this.tool.app, path: file.path })) continue;
      const age = this.clock() - file.modifiedMs;
      if (age >= this.quietMs) await this.logged(this.capture(file.path, file.modifiedMs));
      else this.wait(file.path, this.quietMs - age, file.modifiedMs);
    }
  }

  /** A change of one of the tool's transcripts starts its ten quiet minutes again. */
  onEvent(event: FileChange): void {
    if (this.stopped || !this.tool.owns(event)) return;
    this.wait(event.path, this.quietMs, this.clock());
  }

  /** Sends what is new in one session, after any send of the same path still running. */
  capture(path: string, endMs: number = this.clock()): Promise<CaptureResult> {
    if (this.stopped) return Promise.resolve(null);
    const before = this.sending.get(path);
    const mine = (before ?? Promise.resolve(null)).catch(() => null).then(() => this.sendOrNothing(path, endMs));
    this.sending.set(path, mine);
    const forget = () => {
      if (this.sending.get(path) === mine) this.sending.delete(path);
    };
    mine.then(forget, forget);
    return mine;
  }

  /** Tries the waiting sessions again when the local reader may run now. */
  async recheck(): Promise<void> {
    if (this.stopped || !this.held || this.held.paths.length === 0) return;
    const service = await this.reading();
    if (this.stopped || !service) return;
    this.cannotRunBecause = null;
    const status = await service.recheck();
    if (this.stopped || (status.kind === 'none' && !noReaderInstalled(status))) return;
    for (const path of [...this.held.paths]) {
      if (this.stopped) return;
      await this.logged(this.capture(path));
    }
  }

  waiting(): Waiting | null {
    return this.held && { reason: this.held.reason, paths: [...this.held.paths] };
  }

  stop(): void {
    this.stopped = true;
    for (const timer of this.timers.values()) clearTimeout(timer);
    this.timers.clear();
  }

  private wait(path: string, delay: number, endMs: number): void {
    clearTimeout(this.timers.get(path));
    this.timers.set(path, setTimeout(() => {
      this.timers.delete(path);
      void this.logged(this.capture(path, endMs));
    }, delay));
  }

  private logged(sending: Promise<CaptureResult>): Promise<void> {
    return sending.then(() => {}, (error: unknown) => console.error(SAVE_FAILED, error));
  }

  /** What was waited for, unless the saver was stopped meanwhile. */
  private async after<T>(waited: Promise<T> | T): Promise<T> {
    const value = await waited;
    if (this.stopped) throw new Stopped();
    return value;
  }

  /** The client the source may send with now, or null. */
  private async client(): Promise<ApiClient | null> {
    const consent = await this.after(this.consent.gate());
    return typeof consent === 'object' ? consent.client : null;
  }

  private async sendOrNothing(path: string, endMs: number): Promise<CaptureResult> {
    try {
      return await this.send(path, endMs);
    } catch (error) {
      if (error instanceof Stopped) return null;
      throw error;
    }
  }

  private async send(path: string, endMs: number): Promise<CaptureResult> {
    if (!(await this.client())) return null;
    const service = await this.after(this.reading());
    const computer = service ? await this.after(service.computerFor(this.tool.app)) : null;
    let instructions: ReadingInstructions | null = null;
    if (service && computer) {
      if (this.cannotRunBecause !== null) return this.hold(path, this.cannotRunBecause);
      const status = await this.after(service.status());
      if (status.kind === 'none' && !noReaderInstalled(status)) return this.hold(path, status.reason);
      if (status.kind === 'ready') instructions = await this.after(service.instructions());
    }

    const text = decoder.decode(bytesOf(await this.after(this.bridge.readFile(path))));
    const session = this.tool.parse(text, path, endMs);
    if (!session) return text.trim() === '' ? null : 'unreadable';
    let from = this.sent[session.sessionRef] ?? 0;
    if (!saidSomething(session.transcript.slice(from))) return this.nothingNew(path);

    let project: Project = null;
    if (service) {
      project = session.folder !== null ? await this.after(service.project(session.folder)) : null;
      if (computer && !Object.hasOwn(this.sent, session.sessionRef)) {
        const taken = await this.askTaken(path, session, project, computer);
        if (taken === null || taken === 'waiting') return taken;
        from = taken;
        this.saveSent(session.sessionRef, from);
      }
    }
    const rest = session.transcript.slice(from);
    if (!saidSomething(rest)) return this.nothingNew(path);

    let total: SaveAnswer | null = null;
    for (const batch of batches(rest)) {
      const turns = { from, to: from + batch.length };
      const client = await this.client();
      if (!client) return null;
      let answer: SaveAnswer;
      try {
        if (service && computer && instructions) {
          const memories = await this.memories(service, instructions, session, batch);
          if (typeof memories === 'string') return this.hold(path, memories);
          const again = await this.client();
          if (!again) return null;
          answer = await this.after(again.call('saveSessionItems', {
            body: {
              app: this.tool.app, sourceId: this.sourceId(), computerId: computer, session: this.about(session, turns),
              project, ...memories,
            },
          }));
        } else {
          answer = await this.after(client.call('captureSession', {
            body: {
              app: this.tool.app, sessionRef: session.sessionRef, title: session.title, endedAt: session.endedAt,
              transcript: batch,
              ...(service ? { startedAt: session.startedAt, project, turns } : {}),
              ...(service && computer ? { computerId: computer } : {}),
            },
          }));
        }
      } catch (error) {
        return await this.refused(path, error);
      }
      total = added(total, answer);
      if (service) {
        const taken = turnsTaken(answer);
        if (answer.stopped) {
          this.saveSent(session.sessionRef, Math.min(taken, turns.to));
          this.release(path);
          return total;
        }
        from = turns.to;
        this.saveSent(session.sessionRef, Math.max(from, taken));
      } else {
        from = turns.to;
        this.saveSent(session.sessionRef, from);
      }
    }
    this.release(path);
    return total;
  }

  /** The memories of one batch, or why the local reader cannot run. */
  private async memories(
    service: ReadingService,
    instructions: ReadingInstructions,
    session: SessionTranscript,
    batch: Turn[],
  ): Promise<Awaited<ReturnType<typeof extractMemories>> | string> {
    try {
      return await this.after(extractMemories(service, instructions, session, batch, new Date(this.clock()), (problem) =>
        console.error('A memory the reader gave was left out:', problem)));
    } catch (error) {
      if (!readerUnusable(error)) throw error;
      this.cannotRunBecause = error instanceof Error ? error.message : String(error);
      return this.cannotRunBecause;
    }
  }

  /** How many turns of a session the service holds, asked before its first save. */
  private async askTaken(
    path: string,
    session: SessionTranscript,
    project: Project,
    computer: string,
  ): Promise<number | null | 'waiting'> {
    const client = await this.client();
    if (!client) return null;
    let answer: SaveAnswer;
    try {
      answer = await this.after(client.call('saveSessionItems', {
        body: {
          app: this.tool.app, sourceId: this.sourceId(), computerId: computer,
          session: this.about(session, { from: 0, to: 0 }), project, stated: [], guessed: [],
        },
      }));
    } catch (error) {
      return this.refused(path, error);
    }
    return turnsTaken(answer);
  }

  private about(session: SessionTranscript, turns: { from: number; to: number }) {
    return { ref: session.sessionRef, title: session.title, startedAt: session.startedAt, endedAt: session.endedAt, turns };
  }

  private sourceId(): string {
    const id = this.consent.sourceId();
    if (id === null) throw new Error(`${this.tool.app} has no source on the server, so its sessions can't be saved`);
    return id;
  }

  /** A refusal of the service: the tool must be connected again, or the source does not take
   * this session now; any other error goes up. */
  private async refused(path: string, error: unknown): Promise<'waiting' | null> {
    if (error instanceof Stopped) throw error;
    const missing = connectionMissing(error);
    if (missing !== null) return this.connectAgain(path, missing);
    if (this.consent.refused(error) !== null) return null;
    throw error;
  }

  private async connectAgain(path: string, message: string): Promise<'waiting'> {
    this.hold(path, message);
    if (!this.toldConnectAgain) {
      this.toldConnectAgain = true;
      await this.bridge.notify(`Connect ${this.tool.name} again`, message).catch((error: unknown) =>
        console.error('Could not show the notification to connect a tool again', error));
    }
    return 'waiting';
  }

  /** Nothing of the session is left to send, so it no longer waits either. */
  private nothingNew(path: string): null {
    this.release(path);
    return null;
  }

  private hold(path: string, reason: string): 'waiting' {
    const paths = this.held?.paths ?? [];
    this.held = { reason, paths: paths.includes(path) ? paths : [...paths.slice(-(WAITING_MOST - 1)), path] };
    this.saveWaiting();
    return 'waiting';
  }

  private release(path: string): void {
    if (!this.held?.paths.includes(path)) return;
    const paths = this.held.paths.filter((held) => held !== path);
    this.held = paths.length > 0 ? { reason: this.held.reason, paths } : null;
    this.saveWaiting();
  }

  private saveSent(ref: string, turns: number): void {
    this.sent[ref] = turns;
    this.store.setItem(this.tool.sentKey, JSON.stringify(this.sent));
  }

  private saveWaiting(): void {
    this.store.setItem(`${this.tool.sentKey}.waiting`, JSON.stringify(this.held));
  }
}

/** The saver of Codex's sessions. */
export class CodexSessionSaver extends SessionSaver {
  constructor(
    bridge: SaverNative,
    consent: SourceConsent,
    store: Store,
    clock?: () => number,
    quietMs?: number,
    reading?: Reading,
  ) {
    super(bridge, codexSessionReader, consent, store, clock, quietMs, reading);
  }
}
