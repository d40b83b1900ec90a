// The last step: a first question asked of what just came in, answered the way the chat answers,
// and the way on to Home.
import { type FormEvent, useEffect, useRef, useState } from 'react';
import './steps.css';
import type { Answer, FirstAnswer } from '../../../api/records';
import { Button } from '../../../kit/ui/button';
import { AnswerSlot, type AnswerContext, type AnswerEntry } from '../../../domain/chat-rows/AnswerSlot';
import type { StepProps } from '../flow';
import { suggestedQuestion, waitForFirstAnswer } from './first-ask';
import { FailureLine } from './step-parts';

const ASK_FAILED = 'That didn’t work. Check your connection and ask again.';
const HOME_FAILED = 'Home didn’t open. Check your connection and try again.';

/** Waits the time given, or stops waiting when the step goes. */
function pauseUnless(signal: AbortSignal) {
  return (ms: number) =>
    new Promise<void>((resolve, reject) => {
      const timer = setTimeout(resolve, ms);
      signal.addEventListener('abort', () => {
        clearTimeout(timer);
        reject(signal.reason);
      });
    });
}

export function AskStep({ client, session, record, state, open }: StepProps) {
  // Kept links make the answer the record has out of date until it is asked for again.
  const [refreshing, setRefreshing] = useState(Boolean(record && state.linksKept));
  const [first, setFirst] = useState<FirstAnswer | null>(refreshing ? null : (record?.firstAnswer ?? null));
  const [entries, setEntries] = useState<AnswerEntry[]>(() =>
    !refreshing && first?.status === 'ready' && first.answer ? [shownFirst(first, 0)] : [],
  );
  const [own, setOwn] = useState('');
  const [finishing, setFinishing] = useState(false);
  const [homeFailed, setHomeFailed] = useState(false);
  const nextId = useRef(1);
  const leaving = useRef(new AbortController());
  const recordId = record?.id ?? null;
  const asking = entries.some((entry) => entry.answer === null && !entry.failed);
  const question = suggestedQuestion(record);
  const preparing = refreshing || first?.status === 'preparing';

  useEffect(() => () => leaving.current.abort(), []);

  // What was kept of the links may change the first answer: it is asked for again and followed
  // until it is ready, for a minute at most.
  useEffect(() => {
    if (!recordId) return;
    const stop = new AbortController();
    void (async () => {
      let answer = record?.firstAnswer ?? null;
      if (state.linksKept) {
        try {
          answer = (await client.call('refreshFirstAnswer', { params: { id: recordId } })).firstAnswer;
        } catch {
          // The answer the record already had stands.
        }
      }
      if (stop.signal.aborted) return;
      setRefreshing(false);
      setFirst(answer);
      // Only the record is wanted, not the events the page around already follows.
      const after = record?.lastEventId;
      const read = async () => (await client.call('getAgentOnboarding', { params: { id: recordId }, query: { after } })).session.firstAnswer;
      const settled = await waitForFirstAnswer(answer, { read, pause: pauseUnless(stop.signal), now: Date.now }).catch(() => null);
      if (stop.signal.aborted) return;
      setFirst(settled);
      if (settled?.status === 'ready' && settled.answer) {
        setEntries((now) => (now.some((entry) => entry.question === settled.question) ? now : [shownFirst(settled, nextId.current++), ...now]));
      }
    })();
    return () => stop.abort();
  }, [recordId]); // eslint-disable-line react-hooks/exhaustive-deps

  async function ask(text: string) {
    const asked = text.trim();
    if (!asked || asking) return;
    const id = nextId.current++;
    const change = (patch: Partial<AnswerEntry>) => setEntries((now) => now.map((entry) => (entry.id === id ? { ...entry, ...patch } : entry)));
    setEntries((now) => [...now, { id, k: 'a', question: asked, answer: null, streamed: '' }]);
    try {
      change({ answer: await client.ask(asked, undefined, undefined, leaving.current.signal) });
    } catch {
      if (!leaving.current.signal.aborted) change({ failed: ASK_FAILED });
    }
  }

  async function goHome() {
    setFinishing(true);
    setHomeFailed(false);
    try {
      await client.call('finishOnboarding');
      open();
    } catch {
      setHomeFailed(true);
      setFinishing(false);
    }
  }

  const context: AnswerContext = {
    clock: { now: session.now, timeZone: session.timeZone },
    firstName: session.user.name.split(' ')[0] ?? '',
    asking,
    asked: entries.map((entry) => entry.question),
    connect: null,
    connectors: [],
    microsoft365: session.flags.microsoft_365,
    readAloud: null,
    onAsk: (next) => void ask(next),
    onRetry: null,
    onSignIn: null,
    onSaveNote: null,
  };
  const answered = entries.some((entry) => entry.question === question);

  return (
    <section className="onboarding-step ask-step">
      <h1 className="auth-title">Ask it something</h1>
      <p className="muted">Quillon answers from what you just brought in, and says where each part came from.</p>
      {!answered && (
        <div className="row ask-suggested">
          <p className="grow">
            <b>{question}</b>
          </p>
          {!preparing && (
            <Button disabled={asking} onClick={() => void ask(question)}>
              Ask
            </Button>
          )}
        </div>
      )}
      {preparing && (
        <p className="muted" role="status">
          Getting the answer ready from what you kept…
        </p>
      )}
      <form
        className="row"
        onSubmit={(event: FormEvent) => {
          event.preventDefault();
          setOwn('');
          void ask(own);
        }}
      >
        <input className="field grow" aria-label="Ask your own question" placeholder="Ask your own question" value={own} onChange={(event) => setOwn(event.target.value)} />
        <Button type="submit" variant="outline" disabled={asking || own.trim() === ''}>
          Ask yours
        </Button>
      </form>
      <div className="ask-answers">
        {entries.map((entry) => (
          <div key={entry.id} className="chat-row chat-a">
            <p className="question">{entry.question}</p>
            <AskedAnswer entry={entry} context={context} />
          </div>
        ))}
      </div>
      <div className="row onboarding-actions">
        <Button disabled={finishing} onClick={() => void goHome()}>
          Go to Home
        </Button>
      </div>
      <FailureLine text={homeFailed ? HOME_FAILED : null} />
    </section>
  );
}

function shownFirst(first: FirstAnswer, id: number): AnswerEntry {
  return { id, k: 'a', question: first.question, answer: first.answer as Answer, streamed: '' };
}

function AskedAnswer({ entry, context }: { entry: AnswerEntry; context: AnswerContext }) {
  if (entry.failed) return <FailureLine text={entry.failed} />;
  if (!entry.answer) {
    return (
      <p className="muted" role="status">
        Looking through what you saved…
      </p>
    );
  }
  if (entry.answer.limitReached) return <p>{entry.answer.answer} Your AI tools keep working.</p>;
  return <AnswerSlot entry={entry} context={context} />;
}
