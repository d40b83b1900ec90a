// How each kind of AI tool is connected to Quillon: the tools in the order the settings, the
// first run and the agent onboarding show them, their step-by-step guides, and the install links
// and prompts built from the service's own commands.
import type { Answered } from '../api/client';
import { appOf } from '../api/catalogue';
import type { Connection } from '../api/records';

export const TOOL_IDS = ['gpt', 'claude', 'cc', 'cursor', 'vscode', 'codex', 'gemini', 'other'] as const;
export type ToolId = (typeof TOOL_IDS)[number];

/** The name of Quillon's entry in an AI tool's list of MCP servers. */
export const SERVER_NAME = 'quillon';

/** The product web site's guide pages, fixed when the page is built (config/guides.json). */
declare const __QV_GUIDES__: Record<ToolId, string>;

export interface ToolGuide {
  id: ToolId;
  /** The catalogue's name; "Another tool" for `other`. */
  name: string;
  /** Connected by commands in a terminal. */
  terminal: boolean;
  firstLine: string;
  steps: readonly string[];
  tryIt?: string;
  note?: string;
  /** The command that lists the tool's servers, to look for Quillon in. */
  listCommand?: string;
  /** The label of the button that opens the tool's own install link. */
  installLabel?: string;
  /** Where the people who made the steps read them, and when. */
  source?: string;
  guide: { label: string; href: string };
}

type GuideText = Omit<ToolGuide, 'id' | 'name' | 'terminal' | 'guide'>;

const COPY_LINK = 'Copy your link.';
const IN_TERMINAL = 'Run this in your terminal.';

const texts: Record<ToolId, GuideText> = {
  gpt: {
    firstLine: COPY_LINK,
    steps: [
      'In ChatGPT on the web, open Plugins. Click +, then “Add custom MCP server”.',
      'Name it Quillon and paste your link under Connection. Choose OAuth for sign-in.',
      'Tick “I understand and want to continue”, then click “Create as a plugin”.',
      'Install it, then sign in to Quillon and choose what ChatGPT can use.',
    ],
    tryIt: 'In a new chat, type @, pick Quillon and ask: “What do you know about me?”',
    note: 'Works in ChatGPT on the web, not in the phone apps. On a Business, Enterprise or Edu workspace, an admin adds it or lets you add it. OpenAI’s help says a Pro account can only look things up through a server you add, so saving to Quillon may not work there.',
    source: 'Steps from OpenAI’s help page, checked 5 November 2026. Menu names in ChatGPT change often.',
  },
  claude: {
    firstLine: COPY_LINK,
    steps: [
      'In Claude, open Customize, then Connectors.',
      'Click “+ Add”, then “Add custom connector”.',
      'Name it Quillon, paste your link and click Continue. Click Continue again to keep the sign-in Claude finds.',
      'Choose “Sign in now”, then click Add.',
      'Sign in to Quillon and choose what Claude can use.',
    ],
    tryIt: 'In a chat, say: “What do you know about me?”',
    note: 'Works in Claude on the web and the desktop app, on every plan. The Free plan allows one custom connector. On a Team or Enterprise plan, an Owner adds it once for everyone in Organization settings, then each person clicks Connect.',
    source: 'Steps from Claude’s help page, checked 5 November 2026.',
  },
  cc: {
    firstLine: IN_TERMINAL,
    steps: ['Open Claude Code, run /mcp, pick Quillon and sign in.'],
    listCommand: 'claude mcp list',
  },
  cursor: {
    firstLine: 'Add this to ~/.cursor/mcp.json.',
    steps: ['Cursor opens and asks to add Quillon. Confirm, then sign in to Quillon and choose what it can use.'],
    installLabel: 'Add to Cursor',
  },
  vscode: {
    firstLine: IN_TERMINAL,
    steps: ['VS Code opens and asks to add Quillon. Confirm, then sign in to Quillon and choose what it can use.'],
    installLabel: 'Add to VS Code',
    note: 'Works in VS Code’s chat with GitHub Copilot, in Agent mode.',
  },
  codex: {
    firstLine: IN_TERMINAL,
    steps: ['Codex opens your browser. Sign in to Quillon and choose what it can use. If it doesn’t, run codex mcp login quillon.'],
    listCommand: 'codex mcp list',
    note: 'In the Codex app or the IDE extension you can add it without a terminal: open Settings, then MCP servers, click Add server, choose Streamable HTTP, paste your link and restart.',
  },
  gemini: {
    firstLine: 'Add this to ~/.gemini/settings.json.',
    steps: ['Open Gemini CLI and run /mcp to sign in.'],
  },
  other: {
    firstLine: COPY_LINK,
    steps: ['Paste it where the tool asks for a server or connector address.', 'Sign in to Quillon and choose what the tool can use.'],
    note: 'Any AI tool that lets you add a connector by link can use Quillon.',
  },
};

const TERMINAL: ReadonlySet<ToolId> = new Set(['cc', 'cursor', 'vscode', 'codex', 'gemini']);

const nameOf = (id: ToolId) => (id === 'other' ? 'Another tool' : appOf(id).name);

/** The guide of one tool. */
export function toolGuide(id: ToolId): ToolGuide {
  const name = nameOf(id);
  return {
    id,
    name,
    terminal: TERMINAL.has(id),
    ...texts[id],
    guide: { label: id === 'other' ? 'The guide for other AI tools' : `The ${name} guide`, href: __QV_GUIDES__[id] },
  };
}

/** The tool a settings sub-page names; anything unknown is another tool. */
export function toolOf(sub: string | undefined): ToolId {
  return (TOOL_IDS as readonly string[]).includes(sub ?? '') ? (sub as ToolId) : 'other';
}

/** The tool a connection belongs to: one of the named seven, or another tool. */
export function toolOfApp(app: string): ToolId {
  const tool = toolOf(app);
  return tool === app ? tool : 'other';
}

export type DeveloperClient = Answered<'getDeveloper'>['clients'][number];

/** What the service tells to run for a tool: its plugin's commands when it has any, else its one
 * command; none when it gave nothing for this tool. */
export function toolCommands(client: DeveloperClient | undefined): string[] {
  if (!client) return [];
  if (client.plugin && client.plugin.commands.length > 0) return client.plugin.commands;
  return client.command === '' ? [] : [client.command];
}

/** The service's set-up for one tool, if it gave one. */
export function clientFor(clients: readonly DeveloperClient[], id: ToolId): DeveloperClient | undefined {
  return id === 'other' ? undefined : clients.find((client) => client.app === id);
}

/** The first line over the commands: several commands are run one after the other. */
export function firstLine(guide: ToolGuide, commands: readonly string[]): string {
  return guide.terminal && commands.length > 1 ? 'Run these in your terminal, one after the other.' : guide.firstLine;
}

/** The tool's further steps; Claude Code with the plugin picks the plugin's entry instead. */
export function furtherSteps(guide: ToolGuide, client: DeveloperClient | undefined): readonly string[] {
  if (guide.id === 'cc' && client?.plugin && client.plugin.commands.length > 0) {
    return [`Open Claude Code, run /mcp, pick ${client.plugin.entry} and sign in. If you added it by hand, pick ${SERVER_NAME}.`];
  }
  return guide.steps;
}

/** What "Copy as a prompt" copies, for the person's AI tool to carry out. */
export function promptFor(name: string, line: string, commands: readonly string[]): string {
  const lead = line.endsWith('.') ? `${line.slice(0, -1)}:` : line;
  return `Add Quillon to ${name} for me. ${lead}\n${commands.join('\n')}\nThen tell me how to sign in.`;
}

/** base64 of UTF-8 text. */
function base64(text: string): string {
  let binary = '';
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary);
}

export const CURSOR_INSTALL = 'cursor://anysphere.cursor-deeplink/mcp/install?';
export const VSCODE_INSTALL = 'vscode:mcp/install?';

/** The tool's own install link with Quillon's server filled in, for the tools that publish one. */
export function installLink(id: ToolId, mcpUrl: string): string | null {
  if (id === 'cursor') {
    const query = new URLSearchParams({ name: SERVER_NAME, config: base64(JSON.stringify({ url: mcpUrl })) });
    return `${CURSOR_INSTALL}${query.toString()}`;
  }
  if (id === 'vscode') return `${VSCODE_INSTALL}${encodeURIComponent(JSON.stringify({ name: SERVER_NAME, type: 'http', url: mcpUrl }))}`;
  return null;
}

/** The tools that have a working connection; `other` stands for any app not among the seven. */
export function connectedTools(connections: readonly Connection[]): Set<ToolId> {
  return new Set(connections.filter((connection) => connection.status === 'ok').map((connection) => toolOfApp(connection.app)));
}

/** Working connections in the order of the tools, other apps last, then by when they were made. */
export function orderedConnections(connections: readonly Connection[]): Connection[] {
  const rank = (connection: Connection) => TOOL_IDS.indexOf(toolOfApp(connection.app));
  return connections
    .filter((connection) => connection.status === 'ok')
    .sort((a, b) => rank(a) - rank(b) || (a.connectedAt ?? '').localeCompare(b.connectedAt ?? ''));
}
