// When a Claude Code or Cursor session ends, the helper's session-end hook leaves a mark for the
// program. The runner saves each marked session at once, without its ten quiet minutes, and
// then has the mark deleted. A mark whose source is paused waits; one whose save keeps failing
// is given up after three tries; a session that cannot be read is told to the person once.
import { z } from '../../api/shapes';
import { readStored } from '../../kit/storage';
import type { Native } from '../../bridge/native';
import type { SourceConsent } from '../capture-sync';
import { Passes } from '../passes';
import { type CaptureResult, SAVE_FAILED } from './saver';

export const UNREADABLE_KEY = 'qv.desktop.sessions.unreadable';
export const UNREADABLE_KEPT = 100;
export const MARK_TRIES = 3;

export type MarkNative = Pick<Native, 'sessionMarks' | 'sessionMarkDone' | 'notify'>;
type Store = Pick<Storage, 'getItem' | 'setItem'>;
type SessionMark = Awaited<ReturnType<Native['sessionMarks']>>[number];

/** A tool whose sessions the hook marks: its name, its saver and its source's consent. */
export interface MarkTool {
  name: string;
  saver: { capture: (path: string, endMs?: number) => Promise<CaptureResult> };
  consent: Pick<SourceConsent, 'gate'>;
}

export const unreadableTitle = (name: string) => `Couldn’t read a ${name} session`;
export const unreadableBody = (name: string) =>
  `Quillon saved nothing from it. ${name} may have changed how it writes sessions.`;

export class SessionMarkRunner {
  private readonly failures = new Map<string, number>();
  private readonly told: string[];
  private readonly passes = new Passes(() => this.pass(), (error: unknown) => console.error(SAVE_FAILED, error));

  constructor(
    private readonly bridge: MarkNative,
    private readonly tools: ReadonlyMap<string, MarkTool>,
    private readonly store: Store,
  ) {
    this.told = readStored(UNREADABLE_KEY, z.array(z.string()), [], store);
  }

  run(): Promise<void> {
    return this.passes.run();
  }

  stop(): void {
    this.passes.stop();
  }

  private get stopped(): boolean {
    return this.passes.stopped;
  }

  private async pass(): Promise<void> {
    const marks = await this.bridge.sessionMarks();
    for (const mark of marks) {
      if (this.stopped) return;
      const tool = this.tools.get(mark.tool);
      if (!tool) continue;
      const consent = await tool.consent.gate();
      if (this.stopped) return;
      if (consent === 'hold') continue;
      const path = mark.transcriptPath;
      if (consent !== 'drop' && path) {
        const settled = await this.save(mark, path, tool);
        if (this.stopped) return;
        if (!settled) continue;
      }
      this.failures.delete(mark.id);
      await this.bridge.sessionMarkDone(mark.id);
    }
  }

  /** Whether the mark is done with: saved, nothing new, unreadable, or failed for the last time. */
  private async save(mark: SessionMark, path: string, tool: MarkTool): Promise<boolean> {
    let result: CaptureResult;
    try {
      result = await tool.saver.capture(path, mark.endedMs);
    } catch (error) {
      const failed = (this.failures.get(mark.id) ?? 0) + 1;
      console.error(SAVE_FAILED, error);
      this.failures.set(mark.id, failed);
      return failed >= MARK_TRIES;
    }
    if (result === 'waiting' || this.stopped) return false;
    if (result === 'unreadable') await this.tellUnreadable(path, tool.name);
    if (result === null && (await tool.consent.gate()) === 'hold') return false;
    return true;
  }

  private async tellUnreadable(path: string, name: string): Promise<void> {
    if (this.told.includes(path)) return;
    this.told.push(path);
    this.told.splice(0, Math.max(0, this.told.length - UNREADABLE_KEPT));
    this.store.setItem(UNREADABLE_KEY, JSON.stringify(this.told));
    await this.bridge.notify(unreadableTitle(name), unreadableBody(name));
  }
}
