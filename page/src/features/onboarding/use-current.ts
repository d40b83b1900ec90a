// The onboarding as the cards outside the flow see it: `currentAgentOnboarding` read once, the
// record followed while it is open, and the prompt of a waiting record for the cards that
// offer one.
import { useEffect, useState } from 'react';
import type { Answered, ApiClient } from '../../api/client';
import type { AgentOnboarding } from '../../api/records';
import { followOnboarding } from './follow';
import { isOpen } from './home-cards';

export interface CurrentOnboarding {
  record: AgentOnboarding | null;
  ran: boolean;
  linksToReview: string | null;
}

function fromAnswer(answer: Answered<'currentAgentOnboarding'>): CurrentOnboarding {
  // A record that failed counts as none.
  const record = answer.session && answer.session.status !== 'failed' ? answer.session : null;
  return { record, ran: answer.ran, linksToReview: answer.linksToReview };
}

const starting = new WeakMap<ApiClient, Promise<AgentOnboarding>>();

/** A new record to take the prompt from; two cards asking at once share one. */
function startRecord(client: ApiClient): Promise<AgentOnboarding> {
  const known = starting.get(client);
  if (known) return known;
  const started = client.call('startAgentOnboarding').then((answer) => answer.session);
  starting.set(client, started);
  const forget = () => starting.delete(client);
  started.then(forget, forget);
  return started;
}

export type Prompt = { state: 'coming' } | { state: 'ready'; text: string } | { state: 'failed' };

export interface OnboardingView {
  /** Null until the service answered (or when it could not). */
  current: CurrentOnboarding | null;
  /** The open record's prompt, for a card that offers one. */
  prompt: Prompt;
  /** Asks for a new record after starting one failed. */
  retry: () => void;
}

/**
 * The onboarding for the cards outside the flow, followed while its record is open. When
 * `wantsPrompt` says the card shows a prompt and no record is open, one is started (a working
 * record is never replaced: it is open).
 */
export function useCurrentOnboarding(client: ApiClient, wantsPrompt: (current: CurrentOnboarding) => boolean): OnboardingView {
  const [current, setCurrent] = useState<CurrentOnboarding | null>(null);
  const [round, setRound] = useState(0);
  const [startFailed, setStartFailed] = useState(false);
  useEffect(() => {
    let live = true;
    client.call('currentAgentOnboarding').then(
      (answer) => live && setCurrent(fromAnswer(answer)),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [client, round]);

  const open = current?.record && isOpen(current.record.status) ? current.record : null;
  const openId = open?.id ?? null;
  useEffect(() => {
    if (!openId) return;
    return followOnboarding(client, openId, ({ record }) => {
      setCurrent((now) => (now ? { ...now, record } : now));
      // A setup that ends changes what home offers (it ran; links may wait): ask again.
      if (!isOpen(record.status)) setRound((n) => n + 1);
    });
    // One follow per record: its later states come through it.
  }, [client, openId]);

  const needsOne = current !== null && open === null && !startFailed && wantsPrompt(current);
  useEffect(() => {
    if (!needsOne) return;
    let live = true;
    startRecord(client).then(
      (record) => live && setCurrent((now) => (now ? { ...now, record } : now)),
      () => live && setStartFailed(true),
    );
    return () => {
      live = false;
    };
  }, [client, needsOne]);

  const prompt: Prompt = open?.prompt ? { state: 'ready', text: open.prompt } : startFailed ? { state: 'failed' } : { state: 'coming' };
  return { current, prompt, retry: () => setStartFailed(false) };
}
