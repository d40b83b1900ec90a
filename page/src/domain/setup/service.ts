// The set-up service of the main window (the host's `setup`): what the set-up wizard asks of the
// desktop program and the service, with the person named by their account key.
import { TOOL_NAMES } from '../../api/ai-tools';
import { z } from '../../api/shapes';
import { ApiError, type ApiClient } from '../../api/client';
import { readStored, sayUnreadable } from '../../kit/storage';
import { SESSION_KEY } from '../../api/desktop';
import { accountKey } from '../../bridge/account-key';
import type { Native } from '../../bridge/native';
import { FoundProject, type JsonObject, LeftOutProject, SetupTool, ToolResult } from '../../bridge/records';
import { serialQueue } from '../../bridge/serial-queue';
import { readerClient, type ReaderClient } from '../../sources/reader/client';
import { thirtyDayProgress, type ThirtyDayProgress } from '../../sources/reader/thirty-days';
import { type AboutYouDigest, aboutYouDigest, type DigestNative, digestText } from './digest';
import { setupClient, type SetupNative, type Store, type ToolOutcome } from './client';
import { DRAFT_SHAPE, draftCount } from './texts';

/** The person and the cortel the wizard sets up for. */
export interface SetupWho {
  userId: string;
  cortelId: string;
}

export type ServiceNative = SetupNative & DigestNative & Pick<Native, 'sourcesSignedIn' | 'sourcesHistory' | 'readerProbe' | 'readerRead' | 'readerSweep'>;

export const PROGRESS_PREFIX = 'qv.desktop.setup.progress';

const ToolOutcome: z.ZodType<ToolOutcome> = z.union([
  z.object({ tool: SetupTool, ok: z.literal(true), result: ToolResult }),
  z.object({
    tool: SetupTool,
    ok: z.literal(false),
    error: z.string(),
    step: z.enum(['key', 'entries']),
  }),
]);

/** Where the set-up wizard got to, kept per account and cortel so that it resumes there. */
export const SetupProgress = z.object({
  step: z.enum(['setting_up', 'about']),
  agreedAt: z.string(),
  computerName: z.string(),
  outcomes: z.array(ToolOutcome),
  kept: z.array(FoundProject),
  leftOut: z.array(LeftOutProject),
});
export type SetupProgress = z.infer<typeof SetupProgress>;

export const AboutYouAnswers = z.object({
  whatYouDo: z.string().trim().min(1).max(2000),
  workingOn: z.string().trim().min(1).max(4000),
  howAiHelps: z.string().trim().min(1).max(2000),
});
export type AboutYouAnswers = z.infer<typeof AboutYouAnswers>;

export type SetupReader = { kind: 'ready'; agent: string } | { kind: 'none'; exists: boolean; reason: string };

/** The refusal every member that names a person gives once the session is gone. */
export function signedOutError(): ApiError {
  return new ApiError(401, 'getSession', { error: 'signed_out', message: 'No session on this computer.' });
}

/** The reader's state as the set-up views show it. */
export async function readerOf(reader: ReaderClient): Promise<SetupReader> {
  const status = await reader.check();
  if (status.kind === 'ready') return { kind: 'ready', agent: TOOL_NAMES[status.agent] };
  return { kind: 'none', exists: status.agents.some((report) => report.state !== 'not_installed'), reason: status.reason };
}

/** The reader's own answer schema, wrapped as one item under "memories". */
function draftSchema(aboutYou: JsonObject): JsonObject {
  return {
    type: 'object',
    properties: { memories: { type: 'array', items: aboutYou, minItems: 1, maxItems: 1 } },
    required: ['memories'],
    additionalProperties: false,
  };
}

async function localDraft(client: ApiClient, reader: ReaderClient, digest: AboutYouDigest): Promise<AboutYouAnswers> {
  const { aboutYou } = await client.call('getDesktopReadingInstructions');
  const items = await reader.read({
    text: digestText(digest),
    instructions: `${aboutYou.instructions}\nAnswer with exactly one item in "memories": the three answers.`,
    schema: draftSchema(aboutYou.schema as JsonObject),
  });
  if (items.length !== 1) throw new Error(draftCount(items.length));
  const answers = AboutYouAnswers.safeParse(items[0]);
  if (!answers.success) throw new Error(DRAFT_SHAPE);
  return answers.data;
}

const UNREADABLE_PROGRESS = sayUnreadable(
  'Quillon could not read where set-up got to',
  'Quillon found a set-up record it does not understand and ignored it',
);

export function progressKey(account: string, cortelId: string): string {
  return `${PROGRESS_PREFIX}.${account}.${cortelId}`;
}

export interface SetupServiceDeps {
  client: ApiClient;
  store: Store;
  native: ServiceNative;
}

export function setupService({ client, store, native }: SetupServiceDeps) {
  const tools = setupClient(native);
  const reader = readerClient(native);
  const accounts = new Map<string, Promise<string>>();
  const token = () => {
    try {
      return store.getItem(SESSION_KEY);
    } catch {
      return null;
    }
  };

  /** The person's account key, once the program has been told they are signed in. */
  function account(userId: string): Promise<string> {
    const read = token();
    if (!read) return Promise.reject(signedOutError());
    const cacheKey = `${userId} ${read}`;
    const cached = accounts.get(cacheKey);
    if (cached) return cached;
    const answer = accountKey(store, userId).then((key) =>
      serialQueue(async () => {
        if (token() !== read) throw signedOutError();
        await native.sourcesSignedIn(key);
        return key;
      }),
    );
    accounts.set(cacheKey, answer);
    answer.catch(() => {
      if (accounts.get(cacheKey) === answer) accounts.delete(cacheKey);
    });
    return answer;
  }

  const scope = async (who: SetupWho) => ({ client, store, account: await account(who.userId), cortelId: who.cortelId });

  return {
    find: tools.find,
    plan: tools.plan,
    apply: async ({ who, computerName, tools: chosen, leftOut }: {
      who: SetupWho; computerName: string; tools: SetupTool[]; leftOut: LeftOutProject[];
    }) => tools.apply({ ...(await scope(who)), computerName, tools: chosen, leftOut }),
    status: async (who: SetupWho) => tools.status(await scope(who)),
    reconnect: async ({ who, computerName, leftOut }: { who: SetupWho; computerName: string; leftOut: LeftOutProject[] }) =>
      tools.reconnect({ ...(await scope(who)), computerName, leftOut }),
    reader: () => readerOf(reader),
    history: async (who: SetupWho): Promise<'thirty_days' | 'from_now'> =>
      (await native.sourcesHistory(await account(who.userId))) ? 'thirty_days' : 'from_now',
    digest: (kept: FoundProject[]) => aboutYouDigest(native, kept),
    draftAboutYou: async ({ digest, reader: asked }: { digest: AboutYouDigest; reader: SetupReader }) =>
      asked.kind === 'ready' ? localDraft(client, reader, digest) : client.call('draftDesktopAboutYou', { body: digest }),
    saveAboutYou: (answers: AboutYouAnswers) => client.call('saveDesktopAboutYou', { body: answers }),
    progress: {
      get: async (who: SetupWho): Promise<SetupProgress | null> =>
        readStored(progressKey(await account(who.userId), who.cortelId), SetupProgress, null, store, UNREADABLE_PROGRESS),
      set: async (who: SetupWho, record: SetupProgress | null): Promise<void> => {
        const key = progressKey(await account(who.userId), who.cortelId);
        if (record === null) store.removeItem(key);
        else store.setItem(key, JSON.stringify(record));
      },
    },
    reading: async (who: SetupWho): Promise<ThirtyDayProgress | null> => thirtyDayProgress(store, await account(who.userId)),
  };
}

export type SetupService = ReturnType<typeof setupService>;

declare module '../../bridge/host' {
  interface AppHost {
    setup?: SetupService;
  }
}
