// Cursor's agent transcripts hold one message per line, without times or session ids. What the
// person typed sits in user_query blocks; the other tagged texts in their name are the editor's.
import {
  type SessionTool, type SessionTranscript, type Turn, contentTurns, fileRef, innerSegments, isObject, isoOf,
  jsonLines, listedAs, titleOf, trimmed,
} from './transcript';

const QUERY = /<user_query>([\s\S]*?)<\/user_query>/g;
const TAGGED = /^<[a-z_]+>/;

/** What the person wrote in a "user" text, or null when the editor wrote it. */
export function cursorUserText(text: string): string | null {
  const queries = [...text.matchAll(QUERY)].map((match) => (match[1] ?? '').trim());
  if (queries.length > 0) return queries.join('\n\n').trim() || null;
  if (TAGGED.test(text.trimStart())) return null;
  return text.trim() || null;
}


function parse(text: string, path: string, endMs: number): SessionTranscript | null {
  const at = isoOf(endMs);
  let shaped = false;
  const turns: Turn[] = [];
  for (const line of jsonLines(text)) {
    const role = line.role;
    if ((role !== 'user' && role !== 'assistant') || !isObject(line.message)) continue;
    shaped = true;
    contentTurns(line.message.content, role, at, role === 'user' ? cursorUserText : trimmed, turns);
  }
  if (!shaped) return null;
  return {
    sessionRef: fileRef(path),
    title: titleOf(turns) ?? 'Cursor session',
    startedAt: null,
    endedAt: at,
    folder: null,
    transcript: turns,
  };
}

export const cursorSessionReader: SessionTool = {
  app: 'cursor',
  name: 'Cursor',
  sentKey: 'qv.desktop.cursor.sent',
  list: listedAs('cursor'),
  owns: ({ kind, path }) => {
    if (kind !== 'cursor' || !path.endsWith('.jsonl')) return false;
    const inner = innerSegments(path);
    return inner.includes('agent-transcripts') && !inner.includes('subagents');
  },
  parse,
};
