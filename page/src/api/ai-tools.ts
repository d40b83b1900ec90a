// The AI tools Quillon reads and connects: their keys as the service and the desktop program name
// them, in the order every list shows them, and the names the person knows them by.

export const TOOL_ORDER = ['claude_code', 'codex', 'cursor', 'antigravity'] as const;
export type ToolKey = (typeof TOOL_ORDER)[number];

export const TOOL_NAMES: Readonly<Record<ToolKey, string>> = {
  claude_code: 'Claude Code',
  codex: 'Codex',
  cursor: 'Cursor',
  antigravity: 'Antigravity',
};

/** Whether a key (a source's, a place's) names one of the AI tools. */
export const isToolKey = (key: string): key is ToolKey => (TOOL_ORDER as readonly string[]).includes(key);
