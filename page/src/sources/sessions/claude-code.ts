// Claude Code writes one JSON object per line: the person's and the assistant's messages with
// their times, the session id and the working folder, next to lines of its own bookkeeping.
// What it puts in the person's name (slash commands, their output, reminders it adds) is not
// what the person said, so it is left out.
import {
  type SessionTool, type SessionTranscript, type Turn, contentTurns, fileRef, innerSegments, isObject, isoOf,
  isoTime, jsonLines, listedAs, textOf, titleOf, trimmed,
} from './transcript';

const TOOL_TAGS = [
  'command-name', 'command-message', 'command-args', 'local-command-stdout', 'local-command-stderr',
  'local-command-caveat', 'task-notification', 'bash-input', 'bash-stdout', 'bash-stderr', 'user-prompt-submit-hook',
];
const FROM_THE_TOOL = new RegExp(`^(?:<(?:${TOOL_TAGS.join('|')})>|Caveat: |\\[Request interrupted by user)`);
const REMINDER = /<system-reminder>[\s\S]*?<\/system-reminder>/g;

/** What the person wrote in a "user" text, or null when the tool wrote it. */
export function claudeUserText(text: string): string | null {
  if (FROM_THE_TOOL.test(text.trimStart())) return null;
  return text.replace(REMINDER, '').trim() || null;
}

const isTrue = (value: unknown) => value === true;

function parse(text: string, path: string, endMs: number): SessionTranscript | null {
  let shaped = false;
  let sessionId: string | undefined;
  let folder: string | undefined;
  let startedAt: string | undefined;
  let running = isoOf(endMs);
  const turns: Turn[] = [];
  for (const line of jsonLines(text)) {
    const role = line.type;
    if ((role !== 'user' && role !== 'assistant') || !isObject(line.message)) continue;
    shaped = true;
    sessionId ??= textOf(line.sessionId) || undefined;
    folder ??= textOf(line.cwd) || undefined;
    const at = isoTime(line.timestamp);
    if (at !== undefined) {
      startedAt ??= at;
      running = at;
    }
    if (isTrue(line.isSidechain) || isTrue(line.isMeta) || isTrue(line.isCompactSummary)) continue;
    contentTurns(line.message.content, role, running, role === 'user' ? claudeUserText : trimmed, turns);
  }
  if (!shaped) return null;
  return {
    sessionRef: sessionId ?? fileRef(path),
    title: titleOf(turns) ?? 'Claude Code session',
    startedAt: startedAt ?? null,
    endedAt: running,
    folder: folder ?? null,
    transcript: turns,
  };
}

export const claudeSessionReader: SessionTool = {
  app: 'claude_code',
  name: 'Claude Code',
  sentKey: 'qv.desktop.claude_code.sent',
  list: listedAs('claude_code'),
  owns: ({ kind, path }) => kind === 'claude_code' && path.endsWith('.jsonl') && !innerSegments(path).includes('subagents'),
  parse,
};
