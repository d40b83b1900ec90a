// Antigravity keeps one folder per conversation, named by its id, under its conversations folder;
// the transcript's lines carry a type, a time, the text and, for tool calls, the name and input.
import { redactText } from '../redact';
import {
  type SessionTool, type SessionTranscript, type Turn, cut, innerSegments, isoOf, isoTime, joinedText, jsonLines,
  listedAs, textOf, titleOf, toolCall,
} from './transcript';

/** The name of the folder of Antigravity's conversations; the desktop program lists the same. */
export const ANTIGRAVITY_CONVERSATIONS = 'brain';

/** Lines this long are images or files pasted whole, never words worth reading. */
export const LONGEST_LINE = 4_000_000;

/** The folder name after the last conversations folder of the path. */
function conversationOf(path: string): string | undefined {
  const inner = innerSegments(path);
  const at = inner.lastIndexOf(ANTIGRAVITY_CONVERSATIONS);
  if (at < 0) return undefined;
  return path.split(/[\\/]/)[at + 2] || undefined;
}

function parse(text: string, path: string, endMs: number): SessionTranscript | null {
  let sessionRef = conversationOf(path);
  let folder: string | undefined;
  let startedAt: string | undefined;
  let last: string | undefined;
  const turns: Turn[] = [];
  for (const line of jsonLines(text, LONGEST_LINE)) {
    const type = textOf(line.type);
    if (type === undefined) continue;
    const own = isoTime(line.timestamp);
    if (own !== undefined) {
      startedAt ??= own;
      last = own;
    }
    sessionRef ??= textOf(line.conversationId) || undefined;
    if (folder === undefined && Array.isArray(line.workspacePaths) && line.workspacePaths.every((p) => typeof p === 'string')) {
      folder = (line.workspacePaths as string[])[0] || undefined;
    }
    const at = own ?? last ?? isoOf(endMs);
    const said = () => redactText(joinedText(line.content).trim());
    switch (type) {
      case 'user':
      case 'assistant': {
        const words = said();
        if (words !== '') turns.push({ role: type, text: words, at });
        break;
      }
      case 'tool_call':
        turns.push({ role: 'tool', text: toolCall(line.name, line.input), at });
        break;
      case 'tool_result': {
        const output = said();
        if (output !== '') turns.push({ role: 'tool', text: cut(output), at });
        break;
      }
    }
  }
  const title = titleOf(turns);
  if (sessionRef === undefined || title === undefined) return null;
  return {
    sessionRef, title, startedAt: startedAt ?? null, endedAt: last ?? isoOf(endMs), folder: folder ?? null, transcript: turns,
  };
}

export const antigravitySessionReader: SessionTool = {
  app: 'antigravity',
  name: 'Antigravity',
  sentKey: 'qv.desktop.antigravity.sent',
  list: listedAs('antigravity'),
  owns: ({ kind, path }) =>
    kind === 'antigravity' && path.endsWith('transcript.jsonl') && innerSegments(path).includes(ANTIGRAVITY_CONVERSATIONS),
  parse,
};
