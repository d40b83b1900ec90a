// Codex writes a session as dated events: a "session_meta" line with the session's id and
// folder, then the response items of the conversation. The context it hands the model in the
// person's name (environment, instructions, skills) is not what the person said.
import { redactText } from '../redact';
import {
  type SessionTool, type SessionTranscript, type Turn, cut, isObject, isoOf, isoTime, jsonLines, textOf, titleOf,
} from './transcript';

const FROM_THE_TOOL = /^(?:<(?:environment_context|user_instructions|skill|permissions|turn_aborted)(?![\p{L}\p{N}_])|# AGENTS\.md instructions)/u;

/** The items' texts of a message, one per line. */
function messageText(content: unknown): string {
  if (!Array.isArray(content)) return '';
  return content.map((item) => (isObject(item) ? (textOf(item.text) ?? '') : '')).join('\n');
}

function outputText(output: unknown): string {
  if (output === undefined) return '';
  return typeof output === 'string' ? output : JSON.stringify(output);
}

function parse(text: string, _path: string, endMs: number): SessionTranscript | null {
  let sessionRef: string | undefined;
  let folder: string | null = null;
  let startedAt: string | null = null;
  let running: string | undefined;
  const turns: Turn[] = [];
  for (const line of jsonLines(text)) {
    const own = isoTime(line.timestamp);
    if (own !== undefined) running = own;
    const at = own ?? running ?? isoOf(endMs);
    const payload = line.payload;
    if (!isObject(payload)) continue;
    if (line.type === 'session_meta') {
      const id = textOf(payload.id);
      if (id) {
        sessionRef = id;
        folder = textOf(payload.cwd) || null;
        startedAt = own ?? null;
      }
      continue;
    }
    if (line.type !== 'response_item') continue;
    switch (payload.type) {
      case 'message': {
        const role = payload.role;
        if (role !== 'user' && role !== 'assistant') break;
        const said = messageText(payload.content).trim();
        if (said === '' || (role === 'user' && FROM_THE_TOOL.test(said))) break;
        turns.push({ role, text: redactText(said), at });
        break;
      }
      case 'function_call': {
        const call = `${textOf(payload.name) ?? 'tool'} ${textOf(payload.arguments) ?? ''}`.trim();
        turns.push({ role: 'tool', text: cut(redactText(call)), at });
        break;
      }
      case 'function_call_output': {
        const output = outputText(payload.output);
        if (output !== '') turns.push({ role: 'tool', text: cut(redactText(output)), at });
        break;
      }
    }
  }
  const title = titleOf(turns);
  if (sessionRef === undefined || title === undefined) return null;
  return { sessionRef, title, startedAt, endedAt: running ?? isoOf(endMs), folder, transcript: turns };
}

export const codexSessionReader: SessionTool = {
  app: 'codex',
  name: 'Codex',
  sentKey: 'qv.desktop.codex.sent',
  list: async (bridge) => (await bridge.codexSessions()).files,
  owns: ({ kind, path }) => kind === 'codex' && path.endsWith('.jsonl'),
  parse,
};
