// The renames and deletions the folder sync still has to tell the service: kept in order, told
// one at a time through the consent gate, and dropped once told or refused for good.
import { ApiError, type ApiClient } from '../api/client';
import { z } from '../api/shapes';
import type { Consent } from './capture-sync';

export const MAX_TELLS = 500;
/** Ids per rename or removal call, as the service takes them. */
const BATCH = 100;
/** Refusals of a tell that will never be taken. */
const TELL_DISCARDED = new Set([400, 403, 404, 413, 422]);

export const Tell = z.discriminatedUnion('kind', [
  z.object({ kind: z.literal('rename'), account: z.string().nullable(), path: z.string(), file: z.string(), name: z.string() }),
  z.object({ kind: z.literal('removed'), account: z.string().nullable(), path: z.string(), files: z.array(z.string()) }),
]);
export type Tell = z.infer<typeof Tell>;

/** Thrown inside a step once the sync stopped or another account was signed in meanwhile. */
export class Left extends Error {
  override readonly name = 'Left';
}

export interface FolderConsent {
  /** May a file under this path go now: not at all, later, or through this client. */
  gate: (path: string) => Promise<Consent>;
  refused: (error: unknown) => 'hold' | 'drop' | null;
}

/** What the tells need of the sync that keeps them. */
export interface TellsOwner {
  /** Whether the sync may still work and write. */
  ready: () => boolean;
  /** The account whose maps the sync holds. */
  account: () => string | null;
  /** What was waited for, unless the sync may no longer write meanwhile (then `Left`). */
  after: <T>(waited: Promise<T>) => Promise<T>;
  /** Writes the sync's maps and these tells. */
  save: () => void;
  consent: FolderConsent;
}

function chunks<T>(items: T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

export class FolderTells {
  private telling: Promise<void> | null = null;
  private tellAgain = false;

  constructor(
    /** Every tell still to be told, oldest first, as it is written to storage. */
    public list: Tell[],
    private readonly owner: TellsOwner,
  ) {}

  /** Resolves once the telling under way is done. */
  settled(): Promise<void> | undefined {
    return this.telling ?? undefined;
  }

  /** Keeps a tell (a later rename of a file replaces the earlier one) and starts telling. */
  add(tell: Tell): void {
    if (tell.kind === 'rename') {
      this.list = this.list.filter((other) => !(other.kind === 'rename' && other.file === tell.file));
    }
    this.list.push(tell);
    if (this.list.length > MAX_TELLS) this.list.splice(0, this.list.length - MAX_TELLS);
    this.owner.save();
    this.start();
  }

  /** Takes a capture-file id out of every removal still to be told. */
  untell(file: string): void {
    this.list = this.list.filter((tell) => {
      if (tell.kind !== 'removed') return true;
      tell.files = tell.files.filter((id) => id !== file);
      return tell.files.length > 0;
    });
  }

  private told(tell: Tell): void {
    this.list = this.list.filter((other) => other !== tell);
    this.owner.save();
  }

  /** Tells what is still untold, one tell at a time; asked while telling, it goes round again. */
  start(): void {
    if (!this.owner.ready()) return;
    if (this.telling) {
      this.tellAgain = true;
      return;
    }
    this.telling = (async () => {
      do {
        this.tellAgain = false;
        try {
          await this.tellAll();
        } catch (error) {
          if (error instanceof Left) return;
          console.error('Could not tell Quillon about renamed or deleted files', error);
        }
      } while (this.tellAgain && this.owner.ready());
    })().finally(() => {
      this.telling = null;
    });
  }

  private async tellAll(): Promise<void> {
    for (const tell of [...this.list]) {
      if (!this.owner.ready()) throw new Left();
      if (tell.account !== this.owner.account() || !this.list.includes(tell)) continue;
      const consent = await this.owner.after(this.owner.consent.gate(tell.path));
      if (consent === 'hold') continue;
      if (consent === 'drop') {
        this.told(tell);
        continue;
      }
      try {
        await this.tellServer(consent.client, tell);
      } catch (error) {
        if (error instanceof Left) throw error;
        const refused = this.owner.consent.refused(error);
        if (refused === 'hold') continue;
        if (refused === 'drop' || (error instanceof ApiError && TELL_DISCARDED.has(error.status))) {
          this.told(tell);
          continue;
        }
        throw error;
      }
    }
  }

  /** One tell to the service; what it still waits for stays in the tell. */
  private async tellServer(client: ApiClient, tell: Tell): Promise<void> {
    if (tell.kind === 'rename') {
      const answer = await this.owner.after(client.call('captureFilesRenamed', { body: { files: [{ file: tell.file, name: tell.name }] } }));
      if (answer.waiting.length === 0) this.told(tell);
      return;
    }
    for (const batch of chunks([...tell.files], BATCH)) {
      const answer = await this.owner.after(client.call('captureFilesRemoved', { body: { files: batch } }));
      const waiting = new Set(answer.waiting);
      // Ids taken out meanwhile (a file brought back) stay out; ids of later batches stay in.
      const asked = new Set(batch);
      tell.files = tell.files.filter((id) => !asked.has(id) || waiting.has(id));
      if (tell.files.length === 0) {
        this.told(tell);
        return;
      }
      this.owner.save();
    }
  }
}
