// The page's side of the AI tools' set-up: the native set-up commands, the service's tool-key
// routes, and the order in which a set-up runs its server and native steps.
import { TOOL_NAMES, TOOL_ORDER } from '../../api/ai-tools';
import type { ApiClient } from '../../api/client';
import { captureDeviceId } from '../../bridge/account-key';
import type { Native } from '../../bridge/native';
import type { LeftOutProject, SetupTool, ToolResult } from '../../bridge/records';
import { failureText, KEY_NOT_REVOKED, UNDO_KEY_NOT_REVOKED } from './texts';

export type SetupNative = Pick<
  Native,
  'setupFind' | 'setupPlan' | 'setupApplyTool' | 'setupUndoTool' | 'setupStatus' | 'setupLeftOut' | 'setupRevokes' | 'setupRevoked'
>;

export type Store = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

/** How connecting one tool ended. A failure at step "key" wrote nothing; one at "entries" had a
 * key made, which was revoked again. */
export type ToolOutcome =
  | { tool: SetupTool; ok: true; result: ToolResult }
  | { tool: SetupTool; ok: false; error: string; step: 'key' | 'entries' };

interface Scope {
  client: ApiClient;
  store: Store;
  account: string;
  cortelId: string;
  computerName: string;
  leftOut: LeftOutProject[];
}

export interface ApplyArgs extends Scope {
  tools: SetupTool[];
}

export interface Connected {
  agreedAt: string;
  outcomes: ToolOutcome[];
}

export interface Reconnected {
  outcomes: ToolOutcome[];
  needsAgreement: SetupTool[];
}

const inConnectOrder = (tools: readonly SetupTool[]) => TOOL_ORDER.filter((tool) => tools.includes(tool));

export function setupClient(native: SetupNative) {
  const revoke = (client: ApiClient, store: Store, tool: SetupTool) =>
    client.call('revokeDesktopToolKey', { params: { tool }, query: { computer: captureDeviceId(store) } });

  /** Mints the tool's key and writes its entries. The key goes only into the request: no log
   * line, error text or outcome carries it. */
  async function connect(scope: Scope, tool: SetupTool): Promise<ToolOutcome> {
    const { client, store } = scope;
    const computer = { id: captureDeviceId(store), name: scope.computerName };
    let minted;
    try {
      minted = await client.call('mintDesktopToolKey', { params: { tool }, body: { computer } });
    } catch (failure) {
      console.error(`Quillon could not make a key for ${TOOL_NAMES[tool]}: ${failureText(failure)}`);
      return { tool, ok: false, error: failureText(failure), step: 'key' };
    }
    try {
      const result = await native.setupApplyTool({
        tool,
        key: minted.key,
        account: scope.account,
        cortelId: scope.cortelId,
        cortelAddress: minted.mcpUrl,
        leftOut: scope.leftOut,
      });
      return { tool, ok: true, result };
    } catch (failure) {
      let error = failureText(failure);
      console.error(`Quillon could not set ${TOOL_NAMES[tool]} up: ${error}`);
      try {
        await revoke(client, store, tool);
      } catch (revokeFailure) {
        console.error(`Quillon could not revoke the ${TOOL_NAMES[tool]} key it just made: ${failureText(revokeFailure)}`);
        error = `${error} ${KEY_NOT_REVOKED}${failureText(revokeFailure)}`;
      }
      return { tool, ok: false, error, step: 'entries' };
    }
  }

  async function connectEach(scope: Scope, tools: readonly SetupTool[]): Promise<ToolOutcome[]> {
    const outcomes: ToolOutcome[] = [];
    for (const tool of tools) outcomes.push(await connect(scope, tool));
    return outcomes;
  }

  async function revokePending({ client, store }: { client: ApiClient; store: Store }): Promise<SetupTool[]> {
    const revoked: SetupTool[] = [];
    for (const tool of await native.setupRevokes()) {
      try {
        await revoke(client, store, tool);
      } catch (failure) {
        console.error(`Quillon could not revoke the ${TOOL_NAMES[tool]} key "Keep none" took away: ${failureText(failure)}`);
        continue;
      }
      await native.setupRevoked(tool);
      revoked.push(tool);
    }
    return revoked;
  }

  return {
    find: () => native.setupFind(),
    plan: (tools: SetupTool[]) => native.setupPlan(tools),

    /** Registers the tools as capture sources in the order given and agrees to them, then
     * connects them one by one; nothing is minted when registering or agreeing fails. */
    async apply(args: ApplyArgs): Promise<Connected> {
      const { client, store, tools } = args;
      const deviceId = captureDeviceId(store);
      const sources: string[] = [];
      for (const tool of tools) {
        const { source } = await client.call('registerCaptureSource', {
          body: { kind: tool, key: tool, label: TOOL_NAMES[tool], deviceId },
        });
        sources.push(source.id);
      }
      const { agreedAt } = await client.call('agreeDesktopSetup', { body: { sources } });
      return { agreedAt, outcomes: await connectEach(args, inConnectOrder(tools)) };
    },

    async reconnect(scope: Scope): Promise<Reconnected> {
      await revokePending(scope);
      const statuses = await native.setupStatus(scope.account, scope.cortelId);
      const needsAgreement = statuses.filter((status) => status.needsAgreement).map((status) => status.tool);
      const again = statuses.filter((status) => !status.needsAgreement).map((status) => status.tool);
      return { outcomes: await connectEach(scope, again), needsAgreement };
    },

    /** Takes the tool's entries out, and always revokes its key at the service. */
    async undo({ client, store, tool }: { client: ApiClient; store: Store; tool: SetupTool }) {
      const undone = await native.setupUndoTool(tool).then(
        (result) => ({ ok: true as const, result }),
        (failure: unknown) => ({ ok: false as const, error: failureText(failure) }),
      );
      try {
        await revoke(client, store, tool);
      } catch (failure) {
        const revokeError = failureText(failure);
        throw new Error(undone.ok ? revokeError : `${undone.error}${UNDO_KEY_NOT_REVOKED}${revokeError}`);
      }
      if (!undone.ok) throw new Error(undone.error);
      return undone.result;
    },

    status: ({ account, cortelId }: { account: string; cortelId: string }) => native.setupStatus(account, cortelId),
    revokePending,
    leftOut: ({ account, cortelId, projects }: { account: string; cortelId: string; projects: LeftOutProject[] | null }) =>
      native.setupLeftOut(account, cortelId, projects),
  };
}

export type SetupClient = ReturnType<typeof setupClient>;
