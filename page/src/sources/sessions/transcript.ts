// What the readers of the AI tools' session files share: the transcript they give, the line and
// time rules of the JSON Lines files, and how a turn's text is made safe to send (secrets taken
// out first, long tool output cut after, so a cut never leaves the start of a key behind).
import type { z } from '../../api/shapes';
import type { CodingTool } from '../../api/records';
import type { Native } from '../../bridge/native';
import { redactText } from '../redact';

export type ToolKey = z.infer<typeof CodingTool>;
export type Role = 'user' | 'assistant' | 'tool';

export interface Turn {
  role: Role;
  text: string;
  at: string;
}

export interface SessionTranscript {
  sessionRef: string;
  title: string;
  startedAt: string | null;
  endedAt: string;
  folder: string | null;
  transcript: Turn[];
}

type FileEvent = Parameters<Parameters<Native['onFileChanged']>[0]>[0];
/** What a reader looks at in a "file-changed" event. */
export type FileChange = Pick<FileEvent, 'kind' | 'path'>;
export type FileInfo = Awaited<ReturnType<Native['sessionFiles']>>[number];
export type ListingNative = Pick<Native, 'sessionFiles' | 'codexSessions'>;

/** One AI coding tool: where its sessions are, which changed files are its transcripts, and how
 * one transcript reads. */
export interface SessionTool {
  app: ToolKey;
  /** The tool's name as the person knows it. */
  name: string;
  /** Page storage of the turns already sent, per session. */
  sentKey: string;
  list: (bridge: ListingNative, since: number) => Promise<FileInfo[]>;
  owns: (event: FileChange) => boolean;
  /** The transcript, or null when the text holds none; `endMs` is when the file last changed. */
  parse: (text: string, path: string, endMs: number) => SessionTranscript | null;
}

export type Json = Record<string, unknown>;

export const isObject = (value: unknown): value is Json =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
export const textOf = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

/** The JSON objects of a JSON Lines text, skipping blank lines, lines that do not parse, lines
 * that are not objects and lines longer than `longest` characters. */
export function* jsonLines(text: string, longest = Infinity): Generator<Json> {
  let start = 0;
  while (start < text.length) {
    let end = text.indexOf('\n', start);
    if (end < 0) end = text.length;
    if (end - start <= longest) {
      const line = text.slice(start, end);
      if (line.trim() !== '') {
        let value: unknown;
        try {
          value = JSON.parse(line);
        } catch {
          value = undefined;
        }
        if (isObject(value)) yield value;
      }
    }
    start = end + 1;
  }
}

const ISO_TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:\d{2})$/;

/** A date-time text with its offset, written again in UTC with milliseconds; undefined for
 * anything else. */
export function isoTime(value: unknown): string | undefined {
  if (typeof value !== 'string' || !ISO_TIME.test(value)) return undefined;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? undefined : new Date(ms).toISOString();
}

export const isoOf = (ms: number): string => new Date(ms).toISOString();

/** The first `n` UTF-16 units of a text, one fewer when the last would split a character. */
function head(text: string, n: number): string {
  const code = text.charCodeAt(n - 1);
  return text.slice(0, code >= 0xd800 && code <= 0xdbff ? n - 1 : n);
}

export const CUT_AT = 1000;
export const CUT_MARK = ' …[cut]';

/** Tool output longer than a thousand characters keeps its start. The start is made a string of
 * its own: the engines keep a part of a string as a view of the whole, so every cut turn would
 * hold its whole output in memory until the transcript is dropped. A search is what makes them
 * copy the characters (the view is replaced by them in place). */
export function cut(text: string): string {
  if (text.length <= CUT_AT) return text;
  const kept = head(text, CUT_AT) + CUT_MARK;
  /^/.test(kept);
  return kept;
}

export const TITLE_LONGEST = 80;

/** The first line of the person's first turn, shortened to 80 characters. */
export function titleOf(turns: readonly Turn[]): string | undefined {
  const first = turns.find((turn) => turn.role === 'user');
  if (!first) return undefined;
  const line = (first.text.split('\n', 1)[0] ?? '').replace(/\r$/, '');
  return line.length > TITLE_LONGEST ? `${head(line, TITLE_LONGEST - 1)}…` : line;
}

const segmentsOf = (path: string) => path.split(/[\\/]/);

/** The names of a path with a separator on both sides (neither the start nor the file name). */
export const innerSegments = (path: string): string[] => segmentsOf(path).slice(1, -1);

/** The file name without its directory and without a trailing ".jsonl". */
export function fileRef(path: string): string {
  return segmentsOf(path).at(-1)!.replace(/\.jsonl$/, '');
}

/** A tool call as one line: its name and its input as compact JSON, redacted, then cut. */
export function toolCall(name: unknown, input: unknown): string {
  return cut(redactText(`${textOf(name) ?? 'tool'} ${JSON.stringify(input ?? {})}`));
}

/** The text of a content value: a text, or the `text` of the objects of a list, one per line. */
export function joinedText(content: unknown): string {
  if (typeof content === 'string') return content;
  if (!Array.isArray(content)) return '';
  return content.flatMap((item) => (isObject(item) && typeof item.text === 'string' ? [item.text] : [])).join('\n');
}

/** An assistant's text as it stands, without the white space around it. */
export const trimmed = (text: string): string | null => text.trim() || null;

/** Turns of a message's content (a text, or a list of items): its texts as the message's role,
 * kept when `clean` leaves something of them, and its tool calls and results as "tool". */
export function contentTurns(
  content: unknown,
  role: 'user' | 'assistant',
  at: string,
  clean: (text: string) => string | null,
  turns: Turn[],
): void {
  const items = typeof content === 'string' ? [{ type: 'text', text: content }] : Array.isArray(content) ? content : [];
  for (const item of items) {
    if (!isObject(item)) continue;
    switch (item.type) {
      case 'text': {
        const text = textOf(item.text);
        const cleaned = text ? clean(text) : null;
        if (cleaned) turns.push({ role, text: redactText(cleaned), at });
        break;
      }
      case 'tool_use':
        turns.push({ role: 'tool', text: toolCall(item.name, item.input), at });
        break;
      case 'tool_result': {
        const text = redactText(joinedText(item.content).trim());
        if (text !== '') turns.push({ role: 'tool', text: cut(text), at });
        break;
      }
    }
  }
}

/** The sessions of a tool whose native listing takes its key. */
export const listedAs =
  (key: ToolKey) =>
  (bridge: ListingNative, since: number): Promise<FileInfo[]> =>
    bridge.sessionFiles(key, since);
