// One answer in the chat: how far the search got, then the answer with its sources, or why
// there is none.
import { useEffect, useRef, useState } from 'react';
import type { Answer } from '../../api/records';
import { AnswerText, plainAnswer } from '../../kit/answer';
import type { Clock } from '../../kit/format';
import { countPhrase, relativeDay } from '../../kit/format';
import { Icon } from '../../kit/icons';
import { play } from '../../kit/sounds';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Popover, PopoverContent, PopoverTrigger } from '../../kit/ui/menu';
import { AppIcon } from '../apps/apps';
import type { ChatEntry } from './chat-entry';
import { followUps, sourcesOf, sourcesRow, unconnectedApp, type SourceItem } from './sources';

export type AnswerEntry = Extract<ChatEntry, { k: 'a' }>;

/** What an answer slot needs of the window around it. */
export interface AnswerContext {
  clock: Clock;
  firstName: string;
  asking: boolean;
  /** The questions asked in this chat so far. */
  asked: string[];
  /** Connects an app an answer could not look in; none hides the offer. */
  connect: ((app: string) => Promise<void>) | null;
  connectors: import('../../api/records').Connector[];
  microsoft365: boolean;
  readAloud: ((askId: string) => void) | null;
  onAsk: (question: string) => void;
  onRetry: (() => void) | null;
  onSignIn: (() => void) | null;
  /** Starts a note after an answer found nothing; none hides the button. */
  onSaveNote: (() => void) | null;
}

const STILL_SEARCHING_MS = 8_000;

/** How many things an answer found: its numbered sources, or all of them when none is numbered. */
function foundCount(items: SourceItem[]): number {
  const numbered = items.filter((item) => item.n !== null).length;
  return numbered > 0 ? numbered : items.length;
}

function Progress({ entry, count }: { entry: AnswerEntry; count: number }) {
  const done = entry.answer !== null;
  const writing = !done && entry.streamed !== '';
  const [seconds, setSeconds] = useState(0);
  useEffect(() => {
    if (done) return;
    const timer = setInterval(() => setSeconds((shown) => shown + 1), 1000);
    return () => clearInterval(timer);
  }, [done]);
  const label = done
    ? count > 0
      ? `Found ${countPhrase(count, 'thing')} in your cortel`
      : 'Searched your cortel'
    : writing
      ? 'Writing the answer…'
      : seconds * 1000 >= STILL_SEARCHING_MS
        ? 'Still searching…'
        : 'Searching your cortel…';
  const searched = done || writing;
  const steps = [
    'Read your question',
    searched ? 'Searched what you’ve saved' : 'Searching what you’ve saved',
    ...(done ? [count > 0 ? `Found ${countPhrase(count, 'thing')} that bear on it` : 'Found nothing that answers it for sure'] : []),
    ...(searched ? [done ? 'Wrote the answer' : 'Writing the answer'] : []),
  ];
  return (
    <details className="answer-progress">
      <summary>
        <span>{label}</span>
        {!done && <span className="tiny muted"> {seconds}s</span>}
      </summary>
      <ol>
        {steps.map((step, index) => (
          <li key={step} style={{ animationDelay: `${index * 90}ms` }}>
            {step}
          </li>
        ))}
      </ol>
    </details>
  );
}

function SourcesRowView({ answer, items, clock, openAt }: { answer: Answer; items: SourceItem[]; clock: Clock; openAt: number | null }) {
  const [open, setOpen] = useState(false);
  const [focus, setFocus] = useState<number | null>(null);
  useEffect(() => {
    if (openAt === null) return;
    setFocus(openAt);
    setOpen(true);
  }, [openAt]);
  if (items.length === 0) return null;
  const row = sourcesRow(answer, items, clock);
  const numbered = items.filter((item) => item.n !== null);
  const rest = items.filter((item) => item.n === null);
  const itemView = (item: SourceItem) => (
    <li key={item.key} className="source-item">
      <div className="source-head">
        {item.n !== null && <span className="cite">{item.n}</span>}
        <AppIcon app={item.app} size="sm" />
        {item.href ? (
          <a href={item.href} autoFocus={focus !== null && item.n === focus} onClick={() => setOpen(false)}>
            {item.title}
          </a>
        ) : (
          <span>{item.title}</span>
        )}
      </div>
      <p className="tiny muted">{item.line}</p>
      {item.quote && <blockquote className="small">{item.quote}</blockquote>}
      {item.original && (
        <a className="small" href={item.original} target="_blank" rel="noopener noreferrer">
          {item.key === 'window' ? 'Open the page' : 'Open the original'}
        </a>
      )}
    </li>
  );
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <button type="button" className="sources-row small">
          <span>
            {row.label} · {row.count}
          </span>
          <span className="source-icons">
            {row.apps.map((app) => (
              <AppIcon key={app} app={app} size="sm" />
            ))}
          </span>
          {row.day && <span className="muted">{row.day}</span>}
        </button>
      </PopoverTrigger>
      <PopoverContent side="top" sideOffset={6} collisionPadding={12} className="sources-list">
        <ul>{(numbered.length > 0 ? numbered : rest).map(itemView)}</ul>
        {numbered.length > 0 && rest.length > 0 && (
          <>
            <p className="section-label">Also related</p>
            <ul>{rest.map(itemView)}</ul>
          </>
        )}
      </PopoverContent>
    </Popover>
  );
}

const MEETING_NOTES = {
  unavailable: 'The live text of this meeting wasn’t available, so this answer doesn’t use it.',
  partial: 'The live text is missing a stretch of the meeting, so this answer may miss what was said then.',
} as const;

function FoundAnswer({ entry, answer, context }: { entry: AnswerEntry; answer: Answer; context: AnswerContext }) {
  const [openAt, setOpenAt] = useState<number | null>(null);
  const [history, setHistory] = useState(false);
  const items = sourcesOf(answer, context.clock);
  const follow = answer.kind === 'answer' ? followUps(answer, context.asked, context.firstName) : [];
  const copy = () =>
    void navigator.clipboard.writeText(plainAnswer(answer.answer)).then(
      () => toast('Copied'),
      (error: unknown) => console.error('Could not copy the answer', error),
    );
  return (
    <>
      <AnswerText
        text={answer.answer}
        cite={(n) => (
          <button type="button" className="cite" aria-label={`Source ${n}`} onClick={() => setOpenAt(n)}>
            {n}
          </button>
        )}
      />
      {answer.meetingContext && <p className="small muted">{MEETING_NOTES[answer.meetingContext]}</p>}
      <SourcesRowView answer={answer} items={items} clock={context.clock} openAt={openAt} />
      {answer.history.length > 0 && (
        <div className="answer-history">
          <Button variant="link" size="xs" onClick={() => setHistory((shown) => !shown)}>
            {history ? 'Hide history' : 'Show history'}
          </Button>
          {history && (
            <section aria-label="How this changed">
              <p className="section-label">How this changed</p>
              <ul>
                {answer.history.map((change, index) => (
                  <li key={index} className={change.current ? 'current' : 'past'}>
                    <span className="tiny muted">
                      {change.date} · {change.source}
                    </span>
                    <p className="small">{change.text}</p>
                  </li>
                ))}
              </ul>
            </section>
          )}
        </div>
      )}
      <div className="answer-actions">
        {answer.project && (
          <Button asChild variant="ghost" size="xs">
            <a href={`#/project/${encodeURIComponent(answer.project.id)}`}>Open project</a>
          </Button>
        )}
        <Button variant="ghost" size="xs" onClick={copy}>
          <Icon name="copy" size="xs" /> Copy
        </Button>
        {context.readAloud && answer.logged && (
          <Button variant="ghost" size="xs" onClick={() => context.readAloud?.(answer.id)}>
            <Icon name="sound" size="xs" /> Read aloud
          </Button>
        )}
        {context.onRetry && (
          <Button variant="ghost" size="xs" disabled={context.asking} onClick={context.onRetry}>
            Ask again
          </Button>
        )}
      </div>
      {follow.length > 0 && (
        <div className="follow-ups">
          <p className="tiny muted">Ask next</p>
          {follow.map((question) => (
            <Button key={question} variant="outline" size="xs" disabled={context.asking} onClick={() => context.onAsk(question)}>
              {question}
            </Button>
          ))}
        </div>
      )}
      {entry.answer?.notKept === 'busy' && <p className="small muted">Not saved to this chat: your cortel was busy deleting something.</p>}
    </>
  );
}

function NothingFound({ answer, context }: { answer: Answer; context: AnswerContext }) {
  const items = sourcesOf(answer, context.clock);
  const { connect } = context;
  const missing = connect ? unconnectedApp(answer.question, context.connectors, { microsoft_365: context.microsoft365 }) : null;
  const [connecting, setConnecting] = useState(false);
  return (
    <>
      {answer.nearMisses.length > 0 ? (
        <>
          <p>Nothing you saved answers “{answer.question}” for sure. These come close, so check them before you rely on them:</p>
          <ul className="near-misses">
            {answer.nearMisses.map((memory) => (
              <li key={memory.id}>
                <a href={`#/note/${encodeURIComponent(memory.id)}`}>{memory.text}</a>
                <span className="tiny muted">
                  {' '}
                  {relativeDay(memory.recordedAt, context.clock)} · {memory.source.title}
                </span>
              </li>
            ))}
          </ul>
        </>
      ) : (
        <p>I don’t have an answer for “{answer.question}”. Nothing you saved says it, so I won’t guess.</p>
      )}
      {answer.meetingContext && <p className="small muted">{MEETING_NOTES[answer.meetingContext]}</p>}
      {missing && connect && (
        <div className="connect-prompt small">
          <p>{missing.name} isn’t connected, so I couldn’t look there.</p>
          <Button
            size="xs"
            variant="outline"
            disabled={connecting}
            onClick={() => {
              setConnecting(true);
              void connect(missing.app).finally(() => setConnecting(false));
            }}
          >
            Connect {missing.name}
          </Button>
        </div>
      )}
      <SourcesRowView answer={answer} items={items} clock={context.clock} openAt={null} />
      {context.onSaveNote && (
        <Button variant="ghost" size="xs" onClick={context.onSaveNote}>
          Save a note about this
        </Button>
      )}
    </>
  );
}

const WITHHELD: Record<string, string> = {
  removed: 'This answer used something that was deleted or removed.',
  no_access: 'This answer used something you can no longer see.',
};

export function AnswerSlot({ entry, context }: { entry: AnswerEntry; context: AnswerContext }) {
  const waited = useRef(entry.answer === null && !entry.failed);
  useEffect(() => {
    if (!waited.current) return;
    if (entry.answer) {
      waited.current = false;
      play('answered');
    } else if (entry.failed) {
      waited.current = false;
      play('error');
    }
  }, [entry.answer, entry.failed]);

  const { answer } = entry;
  const plain = answer && (answer.kind === 'chat' || answer.kind === 'decline');
  const items = answer ? sourcesOf(answer, context.clock) : [];
  if (entry.withheld) {
    return (
      <div className="answer-slot withheld">
        <p className="muted">{WITHHELD[entry.withheld] ?? WITHHELD.no_access}</p>
      </div>
    );
  }
  return (
    <div className="answer-slot" aria-live="polite" aria-busy={!answer && !entry.failed}>
      {!entry.failed && !plain && <Progress entry={entry} count={foundCount(items)} />}
      {entry.failed ? (
        <div className="answer-failed">
          <p className="form-error">{entry.failed}</p>
          {entry.signedOut && context.onSignIn ? (
            <Button size="xs" onClick={context.onSignIn}>
              Sign in
            </Button>
          ) : (
            context.onRetry && (
              <Button size="xs" variant="outline" disabled={context.asking} onClick={context.onRetry}>
                Try again
              </Button>
            )
          )}
        </div>
      ) : !answer ? (
        entry.streamed !== '' && (
          <div className="streaming">
            <AnswerText text={entry.streamed} />
            <span className="caret" aria-hidden />
          </div>
        )
      ) : plain ? (
        <p>{answer.answer}</p>
      ) : answer.found ? (
        <FoundAnswer entry={entry} answer={answer} context={context} />
      ) : (
        <NothingFound answer={answer} context={context} />
      )}
    </div>
  );
}

