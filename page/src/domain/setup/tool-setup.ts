// The coding-tools section of the settings dialog (the host's `toolSetup`): which tools are set
// up here, which assistant reads, how much waits to be read, and the left-out projects. It only
// reads and changes the set-up; telling the program who is signed in is the session's work.
import { TOOL_NAMES } from '../../api/ai-tools';
import type { ApiClient } from '../../api/client';
import { z } from '../../api/shapes';
import { readStored } from '../../kit/storage';
import { accountKey } from '../../bridge/account-key';
import type { Who } from '../../bridge/host';
import type { SetupTool, ToolStatus } from '../../bridge/records';
import { readerClient } from '../../sources/reader/client';
import { sessionReaders } from '../../sources/sessions/readers';
import { setupClient, type Store } from './client';
import type { ServiceNative } from './service';
import { NOT_LEFT_OUT } from './texts';

export type ToolReader = { kind: 'ready'; agentName: string; version: string } | { kind: 'none'; reason: string };

/** The last non-empty part of a path, between slashes or backslashes. */
const lastPart = (path: string) => path.split(/[\\/]/).filter(Boolean).pop() ?? path;

/** How many sessions one reader's waiting list holds; an unreadable list holds none. */
function waitingIn(store: Store, sentKey: string): number {
  return readStored(`${sentKey}.waiting`, z.object({ paths: z.array(z.unknown()) }), null, store)?.paths.length ?? 0;
}

export function toolSetupService({ client, store, native }: { client: ApiClient; store: Store; native: ServiceNative }) {
  const tools = setupClient(native);
  const reader = readerClient(native);
  const scope = async (who: Who) => ({ account: await accountKey(store, who.userId), cortelId: who.id });
  const leftOut = async (who: Who) => (await tools.leftOut({ ...(await scope(who)), projects: null })).projects;

  const shown = (status: ToolStatus) => ({
    tool: status.tool,
    name: status.name,
    server: status.record.server,
    hooks: status.record.hooks,
    skills: status.record.skills.map(lastPart),
  });

  return {
    tools: async (who: Who) =>
      (await tools.status(await scope(who))).map((status) => ({
        ...shown(status),
        keyStored: status.keyStored,
        needsAgreement: status.needsAgreement,
      })),
    /** The tools set up on this computer, without their keys: asked for no account, every record
     * is another's, and the keyring (which may be locked or refusing) is never asked. */
    recorded: async () => (await tools.status({ account: '', cortelId: '' })).map(shown),
    remove: (tool: SetupTool) => tools.undo({ client, store, tool }),
    reader: async (): Promise<ToolReader> => {
      const status = await reader.check();
      return status.kind === 'ready'
        ? { kind: 'ready', agentName: TOOL_NAMES[status.agent], version: status.version }
        : { kind: 'none', reason: status.reason };
    },
    leftOut,
    readingStatus: async () => ({
      waiting: Object.values(sessionReaders).reduce((sum, tool) => sum + waitingIn(store, tool.sentKey), 0),
    }),
    /** Takes a project off the left-out list; another window may have done so already. */
    bringBack: async (who: Who, key: string) => {
      const projects = await leftOut(who);
      if (!projects.some((project) => project.key === key)) throw new Error(NOT_LEFT_OUT);
      await tools.leftOut({ ...(await scope(who)), projects: projects.filter((project) => project.key !== key) });
    },
  };
}

export type ToolSetupService = ReturnType<typeof toolSetupService>;

declare module '../../bridge/host' {
  interface AppHost {
    toolSetup?: ToolSetupService;
  }
}
