// The set-up's order of server and native steps, and the two host services, over the fake bridge
// and an API client whose answers the test writes.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { fakeClient, refused, type FakeClient } from '../../../tests/unit/fake-client';
import { desktopStatus } from '../../../tests/unit/desktop-records';
import { MemoryStore } from '../../../tests/unit/memory-store';
import { SESSION_KEY } from '../../api/desktop';
import { accountKey, captureDeviceId } from '../../bridge/account-key';
import { type FakeNative, fakeNative, Refusal } from '../../../tests/unit/fake-native';
import { makeNative } from '../../bridge/native';
import type { SetupTool, ToolResult } from '../../bridge/records';
import { setupClient } from './client';
import { progressKey, setupService } from './service';
import { toolSetupService } from './tool-setup';
import { NOT_LEFT_OUT } from './texts';

const KEY = 'qvt_secret-tool-key-0001';
const WHO = { userId: 'user-1', cortelId: 'cortel-1' };
const CORTEL_ADDRESS = 'https://tools.example.test/mcp/cortel-1';

let native: FakeNative;
let api: FakeClient;
let store: MemoryStore;
let logged: string[];

const bridge = () =>
  makeNative(native.transport, {
    userAgent: () => 'Linux', notificationPermission: () => null, requestNotificationPermission: async () => 'denied',
  });

const result = (tool: SetupTool): ToolResult => ({
  tool, alreadyConnected: false, server: 'command', hooks: true, skills: [], byHand: null, verified: tool === 'claude_code',
});

const record = { account: 'a', cortelId: 'cortel-1', helper: '/h', server: 'command', hooks: true, skills: [], skillHashes: {}, madeFolders: [] };

/** The native commands and routes called, in order, each with its tool when it has one. */
function steps(): string[] {
  return native.calls.map((call) => {
    const name = call.cmd;
    const args = 'args' in call ? call.args : {};
    const tool = (args.request as { tool?: string } | undefined)?.tool ?? args.tool;
    return tool === undefined ? name : `${name} ${String(tool)}`;
  });
}

function routeSteps(): string[] {
  return api.calls.map((call) => {
    const tool = call.args.params?.tool ?? (call.args.body as { kind?: string } | undefined)?.kind;
    return tool === undefined ? call.name : `${call.name} ${String(tool)}`;
  });
}

beforeEach(() => {
  native = fakeNative('main');
  api = fakeClient();
  store = new MemoryStore();
  store.setItem(SESSION_KEY, 'token-1');
  logged = [];
  vi.spyOn(console, 'error').mockImplementation((...args: unknown[]) => void logged.push(args.map(String).join(' ')));
  api.answer('registerCaptureSource', ({ body }) => ({ source: { id: `source-${(body as { kind: string }).kind}` } }));
  api.answer('agreeDesktopSetup', () => ({ sources: [], agreedAt: '2026-12-16T20:00:00Z' }));
  api.answer('mintDesktopToolKey', ({ params }) => ({
    tool: params?.tool, key: KEY, connectionId: 'c', connectionName: 'Box', mcpUrl: CORTEL_ADDRESS, expiresAt: null,
  }));
  api.answer('revokeDesktopToolKey', () => ({ revoked: true }));
  native.handle('setup_apply_tool', ({ request }) => result((request as { tool: SetupTool }).tool));
});

afterEach(() => vi.restoreAllMocks());

const applyArgs = (tools: SetupTool[]) => ({
  client: api.client, store, account: 'acct', cortelId: 'cortel-1', computerName: 'Box', tools, leftOut: [{ key: 'k', label: 'secret-project' }],
});

describe('setting tools up', () => {
  test('tools are registered in the order given, then agreed, then connected one by one in the fixed order', async () => {
    const done = await setupClient(bridge()).apply(applyArgs(['codex', 'claude_code']));
    expect(routeSteps()).toEqual([
      'registerCaptureSource codex', 'registerCaptureSource claude_code', 'agreeDesktopSetup',
      'mintDesktopToolKey claude_code', 'mintDesktopToolKey codex',
    ]);
    expect(api.named('agreeDesktopSetup')[0]!.args.body).toEqual({ sources: ['source-codex', 'source-claude_code'] });
    expect(api.named('registerCaptureSource')[0]!.args.body).toEqual({
      kind: 'codex', key: 'codex', label: 'Codex', deviceId: captureDeviceId(store),
    });
    expect(steps()).toEqual(['setup_apply_tool claude_code', 'setup_apply_tool codex']);
    expect(native.calls[0]).toMatchObject({
      args: { request: { tool: 'claude_code', key: KEY, account: 'acct', cortelId: 'cortel-1', cortelAddress: CORTEL_ADDRESS, leftOut: [{ key: 'k', label: 'secret-project' }] } },
    });
    expect(done).toEqual({
      agreedAt: '2026-12-16T20:00:00Z',
      outcomes: [{ tool: 'claude_code', ok: true, result: result('claude_code') }, { tool: 'codex', ok: true, result: result('codex') }],
    });
  });

  test.each([
    ['registering', 'registerCaptureSource' as const],
    ['agreeing', 'agreeDesktopSetup' as const],
  ])('a failure %s fails the apply before any key is made', async (_, route) => {
    api.answer(route, () => {
      throw refused(500, route);
    });
    await expect(setupClient(bridge()).apply(applyArgs(['claude_code']))).rejects.toThrow();
    expect(api.named('mintDesktopToolKey')).toEqual([]);
    expect(native.calls).toEqual([]);
  });

  test.each([
    ['the key is revoked', false, 'Codex’s settings file is not JSON.'],
    ['the revoke fails too', true, 'Codex’s settings file is not JSON. The key Quillon made could not be revoked: The service said no.'],
  ])('entries that fail end at step "entries" and %s', async (_, revokeFails, error) => {
    native.handle('setup_apply_tool', () => {
      throw new Refusal('Codex’s settings file is not JSON.');
    });
    if (revokeFails) {
      api.answer('revokeDesktopToolKey', () => {
        throw refused(503, 'revokeDesktopToolKey');
      });
    }
    const done = await setupClient(bridge()).apply(applyArgs(['codex']));
    expect(done.outcomes).toEqual([{ tool: 'codex', ok: false, error, step: 'entries' }]);
    expect(api.named('revokeDesktopToolKey')[0]!.args).toEqual({ params: { tool: 'codex' }, query: { computer: captureDeviceId(store) } });
    if (revokeFails) expect(logged.some((line) => line.includes('Quillon could not revoke the Codex key it just made'))).toBe(true);
    // The tool key is in no log line and no outcome.
    expect(JSON.stringify([done, logged])).not.toContain(KEY);
  });

  test('a key that cannot be made ends at step "key" with nothing written', async () => {
    api.answer('mintDesktopToolKey', () => {
      throw refused(403, 'mintDesktopToolKey', 'forbidden', 'Tool keys are off for this cortel.');
    });
    const done = await setupClient(bridge()).apply(applyArgs(['cursor']));
    expect(done.outcomes).toEqual([{ tool: 'cursor', ok: false, error: 'Tool keys are off for this cortel.', step: 'key' }]);
    expect(native.calls).toEqual([]);
  });
});

describe('reconnecting and revoking', () => {
  test('reconnect revokes what is pending, then connects only the tools that need no agreement', async () => {
    native.handle('setup_revokes', () => ['cursor']);
    native.handle('setup_revoked', () => null);
    native.handle('setup_status', () => [
      { tool: 'claude_code', name: 'Claude Code', record, keyStored: true, needsAgreement: true },
      { tool: 'codex', name: 'Codex', record, keyStored: true, needsAgreement: false },
    ]);
    const { tools: _, ...scope } = applyArgs([]);
    const done = await setupClient(bridge()).reconnect(scope);
    expect(done).toEqual({ outcomes: [{ tool: 'codex', ok: true, result: result('codex') }], needsAgreement: ['claude_code'] });
    expect(steps()).toEqual(['setup_revokes', 'setup_revoked cursor', 'setup_status', 'setup_apply_tool codex']);
    expect(routeSteps()).toEqual(['revokeDesktopToolKey cursor', 'mintDesktopToolKey codex']);
  });

  test('a revoke that fails is logged and left pending; the others go on', async () => {
    native.handle('setup_revokes', () => ['claude_code', 'codex']);
    native.handle('setup_revoked', () => null);
    api.answer('revokeDesktopToolKey', ({ params }) => {
      if (params?.tool === 'claude_code') throw refused(503, 'revokeDesktopToolKey');
      return { revoked: true };
    });
    expect(await setupClient(bridge()).revokePending({ client: api.client, store })).toEqual(['codex']);
    expect(steps()).toEqual(['setup_revokes', 'setup_revoked codex']);
    expect(logged[0]).toContain('Quillon could not revoke the Claude Code key "Keep none" took away');
  });

  test.each([
    ['both succeed', false, false, null],
    ['the undo fails', true, false, 'Quillon couldn’t restore ~/.codex/config.toml.'],
    ['the revoke fails', false, true, 'The service said no.'],
    ['both fail', true, true, 'Quillon couldn’t restore ~/.codex/config.toml. The key could not be revoked: The service said no.'],
  ])('undo when %s', async (_, undoFails, revokeFails, error) => {
    native.handle('setup_undo_tool', () => {
      if (undoFails) throw new Refusal('Quillon couldn’t restore ~/.codex/config.toml.');
      return { tool: 'codex', notes: [] };
    });
    if (revokeFails) {
      api.answer('revokeDesktopToolKey', () => {
        throw refused(503, 'revokeDesktopToolKey');
      });
    }
    const undone = setupClient(bridge()).undo({ client: api.client, store, tool: 'codex' });
    if (error === null) await expect(undone).resolves.toEqual({ tool: 'codex', notes: [] });
    else await expect(undone).rejects.toThrow(error);
    expect(api.named('revokeDesktopToolKey')).toHaveLength(1);
  });
});

describe('the host services', () => {
  const service = () => setupService({ client: api.client, store, native: bridge() });

  test('without a session token every member that names a person fails as signed out before any command', async () => {
    store.removeItem(SESSION_KEY);
    const setup = service();
    for (const call of [
      () => setup.status(WHO), () => setup.history(WHO), () => setup.progress.get(WHO), () => setup.reading(WHO),
      () => setup.apply({ who: WHO, computerName: 'Box', tools: ['codex'], leftOut: [] }),
    ]) {
      await expect(call()).rejects.toMatchObject({ status: 401, route: 'getSession', body: { error: 'signed_out' } });
    }
    expect(native.calls).toEqual([]);
    expect(api.calls).toEqual([]);
  });

  test('the program is told who is signed in once per person and token, and again after a failure', async () => {
    let fail = true;
    native.handle('sources_signed_in', () => {
      if (fail) throw new Refusal('not now');
      return desktopStatus();
    });
    native.handle('sources_history', () => true);
    const setup = service();
    await expect(setup.history(WHO)).rejects.toBe('not now');
    fail = false;
    expect(await setup.history(WHO)).toBe('thirty_days');
    expect(await setup.history(WHO)).toBe('thirty_days');
    const account = await accountKey(store, WHO.userId);
    expect(native.calls.filter((call) => call.cmd === 'sources_signed_in').map((call) => 'args' in call && call.args))
      .toEqual([{ account }, { account }]);
  });

  test('the kept record: what is stored reads back, anything else reads as none and is logged', async () => {
    native.handle('sources_signed_in', () => desktopStatus());
    const setup = service();
    const key = progressKey(await accountKey(store, WHO.userId), WHO.cortelId);
    const kept = { step: 'about' as const, agreedAt: 'x', computerName: 'Box', outcomes: [], kept: [], leftOut: [] };
    await setup.progress.set(WHO, kept);
    expect(await setup.progress.get(WHO)).toEqual(kept);
    store.setItem(key, '{not json');
    expect(await setup.progress.get(WHO)).toBeNull();
    store.setItem(key, JSON.stringify({ step: 'elsewhere' }));
    expect(await setup.progress.get(WHO)).toBeNull();
    expect(logged).toEqual([
      expect.stringContaining('Quillon could not read where set-up got to'),
      'Quillon found a set-up record it does not understand and ignored it',
    ]);
    await setup.progress.set(WHO, null);
    expect(store.getItem(key)).toBeNull();
  });

  test.each([
    ['no draft', [], 'Your coding assistant gave 0 drafts instead of one'],
    ['two drafts', [{}, {}], 'Your coding assistant gave 2 drafts instead of one'],
    ['an empty answer', [{ whatYouDo: ' ', workingOn: 'b', howAiHelps: 'c' }], 'Your coding assistant’s draft of About you was not in the expected shape'],
  ])('a local draft with %s fails', async (_, items, message) => {
    api.answer('getDesktopReadingInstructions', () => ({
      version: '1', extract: { instructions: '', schema: {} }, aboutYou: { instructions: 'Draft.', schema: { type: 'object' } },
    }));
    native.handle('reader_read', () => items);
    const digest = { projects: [], typedLines: [], rulesFiles: [] };
    await expect(service().draftAboutYou({ digest, reader: { kind: 'ready', agent: 'Claude Code' } })).rejects.toThrow(message);
    const request = (native.calls.find((call) => call.cmd === 'reader_read') as unknown as { args: { request: Record<string, unknown> } }).args.request;
    expect(request.instructions).toBe('Draft.\nAnswer with exactly one item in "memories": the three answers.');
    expect(request.schema).toEqual({
      type: 'object',
      properties: { memories: { type: 'array', items: { type: 'object' }, minItems: 1, maxItems: 1 } },
      required: ['memories'],
      additionalProperties: false,
    });
  });

  test('bringing back a project another window brought back already fails and writes nothing', async () => {
    const written: unknown[] = [];
    native.handle('setup_left_out', ({ projects }) => {
      if (projects !== null) written.push(projects);
      return { installId: 'i', projects: [{ key: 'p1', label: 'one' }, { key: 'p2', label: 'two' }] };
    });
    const tools = toolSetupService({ client: api.client, store, native: bridge() });
    const who = { userId: WHO.userId, id: WHO.cortelId };
    await expect(tools.bringBack(who, 'gone')).rejects.toThrow(NOT_LEFT_OUT);
    expect(written).toEqual([]);
    await tools.bringBack(who, 'p1');
    expect(written).toEqual([[{ key: 'p2', label: 'two' }]]);
    expect(native.calls.some((call) => call.cmd === 'sources_signed_in')).toBe(false);
  });
});
