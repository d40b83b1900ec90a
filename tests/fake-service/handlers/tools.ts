// The AI tools of the settings: the developer details (the cortel's MCP address and what to run
// for each tool), a connection's areas and review switch, and its removal.
import { type Handlers, personalOf, signedIn } from '../call';
import { refuse } from '../http';
import { sessionRecord } from '../sessions';
import { contentOf } from '../world';

/** What the service tells each terminal tool to run; Claude Code comes as a plugin as well. */
function clients(mcpUrl: string) {
  return [
    {
      app: 'cc',
      name: 'Claude Code',
      command: `claude mcp add --transport http quillon ${mcpUrl}`,
      plugin: { commands: ['claude plugin marketplace add quillonhq/claude-plugins', 'claude plugin install quillon@quillonhq'], entry: 'plugin:quillon:quillon' },
    },
    { app: 'codex', name: 'Codex', command: `codex mcp add quillon --url ${mcpUrl}` },
    { app: 'cursor', name: 'Cursor', command: JSON.stringify({ mcpServers: { quillon: { url: mcpUrl } } }) },
    { app: 'vscode', name: 'VS Code', command: `code --add-mcp '${JSON.stringify({ name: 'quillon', type: 'http', url: mcpUrl })}'` },
    { app: 'gemini', name: 'Gemini CLI', command: JSON.stringify({ mcpServers: { quillon: { httpUrl: mcpUrl } } }) },
  ];
}

export const toolHandlers: Handlers = {
  getDeveloper: (call) => {
    const { mcpUrl } = sessionRecord(call.world, signedIn(call)).cortel;
    return { mcpUrl, clients: clients(mcpUrl), recentCalls: [], sessionCapture: personalOf(call).sessionCapture };
  },

  updateConnection: (call) => {
    const content = contentOf(call.world, signedIn(call).cortelId);
    const connection = content.connections.find((shown) => shown.id === call.params.id);
    if (!connection) throw refuse(404, 'not_found', 'That connection isn’t here.');
    if (call.body.sendAllToReview !== undefined) connection.sendAllToReview = call.body.sendAllToReview;
    for (const [area, access] of Object.entries(call.body.areas ?? {})) {
      const shown = connection.areas.find((entry) => entry.area.id === area);
      if (!shown) throw refuse(404, 'not_found', 'That area isn’t here.');
      shown.access = access;
    }
    return { connection };
  },

  revokeConnection: (call) => {
    const content = contentOf(call.world, signedIn(call).cortelId);
    const before = content.connections.length;
    content.connections = content.connections.filter((shown) => shown.id !== call.params.id);
    if (content.connections.length === before) throw refuse(404, 'not_found', 'That connection isn’t here.');
    return { ok: true as const };
  },
};
