// The reading service of one signed-in person and cortel: remembers the last probe of the local
// reader, fetches the service's extraction instructions once, builds each reading's text, and
// answers which project a folder is and under which computer id a tool's memories are saved.
// Concurrent callers share one probe and one fetch.
import type { ApiClient, Answered } from '../../api/client';
import type { Native } from '../../bridge/native';
import { type ReaderClient, type ReaderStatus, type ReadRequest, type ReadResult, readerClient } from './client';
import { buildExtractPrompt } from './prompt';

/** A probe younger than this is answered from memory by `recheck`: a probe runs the assistant twice. */
export const RECHECK_AFTER_MS = 60_000;

type Store = Pick<Storage, 'getItem' | 'setItem'>;
type JsonObject = ReadRequest['schema'];
type SessionProject = NonNullable<Awaited<ReturnType<Native['sessionProject']>>>;
type ToolStatus = Awaited<ReturnType<Native['setupStatus']>>[number];

export type ReadingNative = Pick<Native, 'readerProbe' | 'readerRead' | 'readerSweep' | 'sessionProject' | 'setupStatus'>;

export interface ReadingDeps {
  client: ApiClient;
  native: ReadingNative;
  store: Store;
  /** The person's account key on this computer (the bridge's `accountKey`). */
  accountKey: (store: Store, userId: string) => Promise<string>;
  /** This computer's id at the service (the bridge's `captureDeviceId`). */
  deviceId: (store: Store) => string;
  reader?: ReaderClient;
  now?: () => number;
  project?: (folder: string) => Promise<SessionProject | null>;
  /** The set-up status of every recorded tool; "setup_status" when not given. */
  status?: (who: { account: string; cortelId: string }) => Promise<Pick<ToolStatus, 'tool' | 'needsAgreement'>[]>;
}

export interface Who {
  userId: string;
  cortelId: string;
}

export interface ReadingInstructions {
  version: string;
  instructions: string;
  schema: JsonObject;
}

export interface PromptInput {
  title: string;
  saidAt: Date | string;
  today: Date | string;
  text: string;
}

export interface ReadingService {
  status: () => Promise<ReaderStatus>;
  recheck: () => Promise<ReaderStatus>;
  read: (request: ReadRequest) => Promise<ReadResult>;
  instructions: () => Promise<ReadingInstructions>;
  prompt: (input: PromptInput) => string;
  project: (folder: string) => Promise<SessionProject | null>;
  computerFor: (tool: string) => Promise<string | null>;
}

/** One promise shared by every caller until it fails; a failure is forgotten, so the next call
 * starts again. */
function shared<T>(start: () => Promise<T>): () => Promise<T> {
  let kept: Promise<T> | null = null;
  return () => {
    if (kept) return kept;
    const made = start();
    kept = made;
    made.catch(() => {
      if (kept === made) kept = null;
    });
    return made;
  };
}

export function readingService(deps: ReadingDeps, who: Who): ReadingService {
  const reader = deps.reader ?? readerClient(deps.native);
  const now = deps.now ?? Date.now;
  let probe: { at: number; status: Promise<ReaderStatus> } | null = null;

  function probeAgain(): Promise<ReaderStatus> {
    const started = { at: now(), status: reader.check() };
    probe = started;
    // Only this probe is forgotten: a newer one started meanwhile stays.
    started.status.catch(() => {
      if (probe === started) probe = null;
    });
    return started.status;
  }

  const instructions = shared(async (): Promise<ReadingInstructions> => {
    const answer: Answered<'getDesktopReadingInstructions'> = await deps.client.call('getDesktopReadingInstructions');
    return { version: answer.version, instructions: answer.extract.instructions, schema: answer.extract.schema as JsonObject };
  });

  return {
    status: () => probe?.status ?? probeAgain(),
    recheck: () => (probe && now() - probe.at < RECHECK_AFTER_MS ? probe.status : probeAgain()),
    read: (request) => reader.read(request),
    instructions,
    prompt: ({ title, saidAt, today, text }) => buildExtractPrompt({ title, kind: 'chat', saidAt, today, text }),
    project: (folder) => (deps.project ? deps.project(folder) : deps.native.sessionProject(folder)),
    computerFor: async (tool) => {
      const account = await deps.accountKey(deps.store, who.userId);
      const asked = { account, cortelId: who.cortelId };
      const tools = await (deps.status ? deps.status(asked) : deps.native.setupStatus(account, who.cortelId));
      const entry = tools.find((status) => status.tool === tool);
      return entry && !entry.needsAgreement ? deps.deviceId(deps.store) : null;
    },
  };
}

/** The reading service of whoever is signed in, made on first use from the service's session:
 * every call gives the same promise, and a failed one is forgotten. */
export function lazyReadingService(deps: ReadingDeps): () => Promise<ReadingService> {
  return shared(async () => {
    const session = await deps.client.call('getSession');
    return readingService(deps, { userId: session.user.id, cortelId: session.cortel.id });
  });
}
