import { describe, expect, test } from 'vitest';
import type { Connection } from '../api/records';
import {
  clientFor, connectedTools, firstLine, furtherSteps, installLink, orderedConnections, promptFor, toolCommands, toolGuide, toolOf,
} from './tool-guides';

const URL = 'https://mcp.example.com/mcp/maya';
const claudeCode = {
  app: 'cc',
  name: 'Claude Code',
  command: `claude mcp add --transport http quillon ${URL}`,
  plugin: { commands: ['claude plugin marketplace add q/p', 'claude plugin install quillon@q'], entry: 'plugin:quillon:quillon' },
};

describe('the guides', () => {
  test.each([
    ['cc', 'cc'],
    ['gpt', 'gpt'],
    ['other', 'other'],
    ['slack', 'other'],
    [undefined, 'other'],
    ['', 'other'],
  ] as const)('the sub-page %s is the tool %s', (sub, tool) => {
    expect(toolOf(sub)).toBe(tool);
  });

  test('every tool has a guide page of the build and a first line', () => {
    for (const id of ['gpt', 'claude', 'cc', 'cursor', 'vscode', 'codex', 'gemini', 'other'] as const) {
      const guide = toolGuide(id);
      expect(guide.guide.href).toMatch(/^https:\/\//);
      expect(guide.firstLine).toMatch(/\.$/);
    }
    expect(toolGuide('other')).toMatchObject({ name: 'Another tool', guide: { label: 'The guide for other AI tools' } });
    expect(toolGuide('vscode').guide.label).toBe('The VS Code guide');
  });

  test('Claude Code with the plugin runs its commands one after the other, picks the plugin, and copies as a prompt', () => {
    const guide = toolGuide('cc');
    const commands = toolCommands(clientFor([claudeCode], 'cc'));
    expect(commands).toEqual(claudeCode.plugin.commands);
    const line = firstLine(guide, commands);
    expect(line).toBe('Run these in your terminal, one after the other.');
    expect(furtherSteps(guide, claudeCode)).toEqual([
      'Open Claude Code, run /mcp, pick plugin:quillon:quillon and sign in. If you added it by hand, pick quillon.',
    ]);
    expect(promptFor(guide.name, line, commands)).toBe(
      'Add Quillon to Claude Code for me. Run these in your terminal, one after the other:\n' +
        'claude plugin marketplace add q/p\nclaude plugin install quillon@q\nThen tell me how to sign in.',
    );
    const plain = { app: 'cc', name: 'Claude Code', command: claudeCode.command };
    expect(firstLine(guide, toolCommands(plain))).toBe('Run this in your terminal.');
    expect(furtherSteps(guide, plain)).toEqual(['Open Claude Code, run /mcp, pick Quillon and sign in.']);
    expect(toolCommands(undefined)).toEqual([]);
    expect(clientFor([claudeCode], 'other')).toBeUndefined();
  });

  test('the install links decode back to the server entry', () => {
    const cursor = installLink('cursor', URL)!;
    expect(cursor.startsWith('cursor://anysphere.cursor-deeplink/mcp/install?')).toBe(true);
    const query = new URLSearchParams(cursor.split('?')[1]);
    expect(query.get('name')).toBe('quillon');
    expect(JSON.parse(atob(query.get('config')!))).toEqual({ url: URL });
    const vscode = installLink('vscode', URL)!;
    expect(vscode.startsWith('vscode:mcp/install?')).toBe(true);
    expect(JSON.parse(decodeURIComponent(vscode.slice('vscode:mcp/install?'.length)))).toEqual({ name: 'quillon', type: 'http', url: URL });
    expect(installLink('cc', URL)).toBeNull();
  });
});

const connection = (app: string, status: Connection['status'], connectedAt: string): Connection => ({
  id: `${app}-${connectedAt}`,
  app,
  name: app,
  status,
  users: [],
  connectedAt,
  lastUsedAt: null,
  reads: 0,
  saves: 0,
  sendAllToReview: false,
  areas: [],
});

test('only working connections count, in the order of the tools, other apps last, then by age', () => {
  const all = [
    connection('windsurf', 'ok', '2026-01-01T00:00:00Z'),
    connection('codex', 'ok', '2026-03-01T00:00:00Z'),
    connection('gpt', 'revoked', '2026-01-01T00:00:00Z'),
    connection('cc', 'ok', '2026-02-01T00:00:00Z'),
    connection('codex', 'ok', '2026-01-01T00:00:00Z'),
  ];
  expect(orderedConnections(all).map((shown) => shown.id)).toEqual([
    'cc-2026-02-01T00:00:00Z', 'codex-2026-01-01T00:00:00Z', 'codex-2026-03-01T00:00:00Z', 'windsurf-2026-01-01T00:00:00Z',
  ]);
  expect([...connectedTools(all)].sort()).toEqual(['cc', 'codex', 'other']);
});
