// The chat log: each question with its answer, and the entries of saves and readings. The log
// keeps the newest question in view while its answer is written.
import { useLayoutEffect, useMemo, useRef, type ReactNode } from 'react';
import { useDomain } from '../slices';
import type { ChatEntry } from './chat-entry';
import { AnswerSlot, type AnswerContext, type AnswerEntry } from './AnswerSlot';
import { IngestEntry, SavedEntry, WindowEntry } from './entries';

/** The space kept above the newest question while its answer comes in. */
const QUESTION_TOP_PX = 8;

export interface ChatRowsProps {
  /** Sign in again after an answer was refused for a signed-out session. */
  onSignIn?: () => void;
  /** Reads an answer aloud; none hides the button. */
  readAloud?: (askId: string) => void;
  /** Shown when the log is empty. */
  empty?: ReactNode;
  /** The entries to draw; the controller's chat unless given. */
  entries?: ChatEntry[];
  onMapPage?: boolean;
}

export function ChatRows({ onSignIn, readAloud, empty, entries, onMapPage = false }: ChatRowsProps) {
  const controller = useDomain();
  const chat = entries ?? controller.chat;
  const log = useRef<HTMLDivElement | null>(null);
  const asked = useMemo(() => chat.flatMap((entry) => (entry.k === 'q' ? [entry.text] : [])), [chat]);
  const last = chat.at(-1);

  // Follows the newest entry: a new question goes to the top, anything else to the bottom.
  useLayoutEffect(() => {
    const box = log.current;
    if (!box || !last) return;
    if (last.k === 'a') {
      const question = box.querySelector<HTMLElement>(`[data-entry="${chat.at(-2)?.id ?? ''}"]`);
      if (question) {
        box.scrollTop = question.offsetTop - box.offsetTop - QUESTION_TOP_PX;
        return;
      }
    }
    box.scrollTop = box.scrollHeight;
  }, [last?.id, last, chat]);


  if (chat.length === 0) return <div className="chat-log empty-log">{empty}</div>;

  const contextFor = (entry: AnswerEntry, index: number): AnswerContext => {
    const before = chat[index - 1];
    const question = before?.k === 'q' ? before : null;
    const retry = question
      ? () =>
          void controller.ask(
            entry.question,
            { questionId: question.id, answerId: entry.id },
            undefined,
            entry.meeting?.recordingId,
            entry.unkept ? { keep: false } : undefined,
          )
      : null;
    return {
      clock: controller.clock,
      firstName: controller.session.user.name.split(' ')[0] ?? '',
      asking: controller.asking,
      asked,
      connect: controller.connect,
      connectors: controller.connectors,
      microsoft365: controller.session.flags.microsoft_365,
      readAloud: readAloud && controller.session.flags.read_aloud ? readAloud : null,
      onAsk: (next) => void controller.ask(next),
      onRetry: retry,
      onSignIn: onSignIn ?? null,
      onSaveNote: () => controller.setPrefill('Remember: '),
    };
  };

  return (
    <div className="chat-log" ref={log} role="log" aria-label="Chat">
      {chat.map((entry, index) => (
        <div key={entry.id} data-entry={entry.id} className={`chat-row chat-${entry.k}`}>
          {entry.k === 'q' ? (
            <p className="question">{entry.text}</p>
          ) : entry.k === 'a' ? (
            <AnswerSlot entry={entry} context={contextFor(entry, index)} />
          ) : entry.k === 'saved' ? (
            <SavedEntry entry={entry} onUndo={(id) => void controller.undoSave(id)} />
          ) : entry.k === 'window' ? (
            <WindowEntry entry={entry} />
          ) : (
            <IngestEntry entry={entry} actions={{ keepAll: (group) => void controller.keepAll(group), showMapLink: !onMapPage }} />
          )}
        </div>
      ))}
    </div>
  );
}
