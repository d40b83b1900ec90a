// The loopback service's world kept in a file across restarts (`make run` names one under its build
// folder): the people and their cortels, sessions, capture sources, recordings, uploads and the
// rest a person would expect to find again. What only lives while the service runs is not kept:
// the addresses it listens on, what a test scripted or recorded, tickets and live text.
//
// The file is written whole, to a private temporary file beside it that is then renamed over it,
// a moment after each change and once more when the service stops. A file that cannot be read is
// set aside (the name with ".damaged") and the service starts fresh, saying so on standard error.
import { closeSync, fsyncSync, mkdirSync, openSync, readFileSync, renameSync, rmSync, writeSync } from 'node:fs';
import path from 'node:path';
import { finishTranscribing } from './handlers/recordings';
import type { World } from './world';

/** The file's format; a file of another format is not read. */
const FORMAT = 1;

/** How long after a change the file is written, so a burst of requests is written once. */
const SETTLE_MS = 200;

/** Members of the world that only live while the service runs. */
const PASSING: ReadonlySet<keyof World> = new Set<keyof World>([
  'apiUrl',
  'storageUrl',
  'aiToolHost',
  'aiToolPort',
  'clock',
  'handOffs',
  'connectSessions',
  'speech',
  'readAloud',
  'storageFaults',
  'storageInFlight',
  'storageMaxInFlight',
  'storageHeld',
  'scripts',
  'requests',
  'missing',
  'faults',
]);

/** The base64 of stored bytes, made once: the world is written after every request, and stored
 * files (a meeting's audio, say) never change once they are in. */
const base64Of = new WeakMap<Buffer, string>();

/** JSON with the world's maps, sets, bytes and times written as tagged objects; functions (the
 * listeners of streams) are left out. */
function encode(this: Record<string, unknown>, key: string, value: unknown): unknown {
  const raw = this[key];
  if (typeof raw === 'function') return undefined;
  if (Buffer.isBuffer(raw)) {
    let text = base64Of.get(raw);
    if (text === undefined) {
      text = raw.toString('base64');
      base64Of.set(raw, text);
    }
    return { $bytes: text };
  }
  if (raw instanceof Date) return { $date: raw.toISOString() };
  if (raw instanceof Map) return { $map: [...raw] };
  if (raw instanceof Set) return { $set: [...raw].filter((member) => typeof member !== 'function') };
  return value;
}

function decode(_key: string, value: unknown): unknown {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return value;
  const tagged = value as Record<string, unknown>;
  const keys = Object.keys(tagged);
  if (keys.length !== 1) return value;
  if (Array.isArray(tagged.$map)) return new Map(tagged.$map as [unknown, unknown][]);
  if (Array.isArray(tagged.$set)) return new Set(tagged.$set);
  if (typeof tagged.$bytes === 'string') return Buffer.from(tagged.$bytes, 'base64');
  if (typeof tagged.$date === 'string') return new Date(tagged.$date);
  return value;
}

/** The text of the file for a world. */
export function worldText(world: World): string {
  const kept = Object.fromEntries(Object.entries(world).filter(([key]) => !PASSING.has(key as keyof World)));
  return JSON.stringify({ format: FORMAT, world: kept }, encode);
}

/** What kind of value a member holds, to tell a file of another shape from this world. */
function kindOf(value: unknown): string {
  if (value instanceof Map) return 'map';
  if (value instanceof Set) return 'set';
  if (Array.isArray(value)) return 'list';
  return value === null ? 'null' : typeof value;
}

/** Puts what a file kept into a fresh world; throws, leaving the world as it was, when the text is
 * not such a file. */
export function restoreWorld(world: World, text: string): void {
  const stored = JSON.parse(text, decode) as { format?: unknown; world?: unknown } | null;
  if (stored === null || typeof stored !== 'object' || stored.format !== FORMAT) {
    throw new Error(`it is not a world of format ${FORMAT}`);
  }
  if (stored.world === null || typeof stored.world !== 'object') throw new Error('it holds no world');
  const restored: Record<string, unknown> = { ...world };
  for (const [key, value] of Object.entries(stored.world)) {
    if (!(key in restored) || PASSING.has(key as keyof World)) continue;
    if (kindOf(value) !== kindOf(restored[key])) throw new Error(`its ${key} is a ${kindOf(value)}, not a ${kindOf(restored[key])}`);
    restored[key] = value;
  }
  const next = restored as unknown as World;
  // Streams of the last run are gone; the live text of a meeting is held in memory only.
  for (const recording of next.recordings.values()) {
    recording.listeners = new Set();
    recording.live = null;
  }
  for (const setup of next.agentOnboarding.records.values()) setup.listeners = new Set();
  next.agentOnboarding.streamFaults = [];
  Object.assign(world, next);
  finishTranscribing(world);
}

/** Writes the whole file by a private temporary file beside it and one rename. */
function writeWhole(file: string, text: string): void {
  const folder = path.dirname(file);
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  const partial = `${file}.partial`;
  rmSync(partial, { force: true });
  const fd = openSync(partial, 'wx', 0o600);
  try {
    writeSync(fd, text);
    fsyncSync(fd);
  } finally {
    closeSync(fd);
  }
  renameSync(partial, file);
  const dir = openSync(folder, 'r');
  try {
    fsyncSync(dir);
  } finally {
    closeSync(dir);
  }
}

export interface WorldKeeper {
  /** Something changed: the file is written a moment later. */
  changed(): void;
  /** Writes the file now (the service stops). */
  write(): void;
}

/**
 * Reads the world kept in `file` into `world` (a missing file: nothing is read) and keeps the file
 * up to date from then on. A file that cannot be read is set aside and the world stays fresh.
 */
export function keepWorld(world: World, file: string, log: (line: string) => void): WorldKeeper {
  let text: string | null = null;
  try {
    text = readFileSync(file, 'utf8');
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== 'ENOENT') throw error;
  }
  if (text !== null) {
    try {
      restoreWorld(world, text);
    } catch (error) {
      renameSync(file, `${file}.damaged`);
      log(`the world kept in ${file} could not be read (${(error as Error).message}); it is set aside as ${file}.damaged and the service starts fresh`);
    }
  }
  let waiting: NodeJS.Timeout | null = null;
  // What the file holds now: a read that changed nothing writes nothing.
  let written = text;
  const write = () => {
    if (waiting) clearTimeout(waiting);
    waiting = null;
    try {
      const now = worldText(world);
      if (now === written) return;
      writeWhole(file, now);
      written = now;
    } catch (error) {
      log(`could not keep the world in ${file}: ${(error as Error).message}`);
    }
  };
  return {
    changed: () => {
      waiting ??= setTimeout(write, SETTLE_MS);
    },
    write,
  };
}
