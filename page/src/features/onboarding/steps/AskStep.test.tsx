// The ask step over the loopback service: the suggested question and one's own asked through the
// chat's answer, a limit answer, a failed ask, and the way to Home with its failure.
import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, test } from 'vitest';
import type { ApiClient } from '../../../api/client';
import type { Session } from '../../../api/records';
import { useLoopback } from '../../../../tests/unit/loopback';
import { renderStep } from '../../../../tests/unit/onboarding-step-rig';
import { AskStep } from './AskStep';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const loopback = useLoopback();
let client: ApiClient;
let session: Session;
const wait = { timeout: 10_000 };

beforeEach(async () => {
  client = await loopback.signedInClient();
  session = await client.call('getSession');
});
afterEach(cleanup);

const asked = async () => (await loopback.requests()).filter((request) => request.route === 'ask').map((request) => (request.body as { question: string }).question);

test('the suggested question and one’s own are answered as the chat answers them', async () => {
  renderStep(AskStep, { client, session });
  fireEvent.click(screen.getByRole('button', { name: 'Ask' }));
  await screen.findByText('Here is what your cortel holds about “What am I working on this week?”.', {}, wait);
  expect(screen.queryByRole('button', { name: 'Ask' })).toBeNull();

  fireEvent.change(screen.getByRole('textbox', { name: 'Ask your own question' }), { target: { value: ' Who leads hiring? ' } });
  fireEvent.click(screen.getByRole('button', { name: 'Ask yours' }));
  await screen.findByText('Here is what your cortel holds about “Who leads hiring?”.', {}, wait);
  expect(await asked()).toEqual(['What am I working on this week?', 'Who leads hiring?']);
  expect(screen.getByRole('textbox', { name: 'Ask your own question' })).toHaveProperty('value', '');
});

test('a limit answer says the AI tools keep working; a failed ask says to ask again', async () => {
  renderStep(AskStep, { client, session });
  const answer = await client.ask('Anything?');
  const limited = { ...answer, answer: 'You’ve used this month’s answers.', limitReached: true };
  await loopback.steer('script', {
    route: 'ask',
    text: `data: ${JSON.stringify({ type: 'done', answer: limited })}\n\n`,
    headers: { 'content-type': 'text/event-stream' },
  });
  await loopback.steer('script', { route: 'ask', status: 500 });

  fireEvent.click(screen.getByRole('button', { name: 'Ask' }));
  await screen.findByText('You’ve used this month’s answers. Your AI tools keep working.', {}, wait);
  fireEvent.change(screen.getByRole('textbox', { name: 'Ask your own question' }), { target: { value: 'And now?' } });
  fireEvent.click(screen.getByRole('button', { name: 'Ask yours' }));
  expect((await screen.findByRole('alert', {}, wait)).textContent).toBe('That didn’t work. Check your connection and ask again.');
});

test('Go to Home finishes the onboarding and opens the app, or says it did not', async () => {
  await loopback.steer('script', { route: 'finishOnboarding', status: 503 });
  const rig = renderStep(AskStep, { client, session });
  fireEvent.click(screen.getByRole('button', { name: 'Go to Home' }));
  expect((await screen.findByRole('alert', {}, wait)).textContent).toBe('Home didn’t open. Check your connection and try again.');
  expect(rig.opened).toBe(0);

  fireEvent.click(screen.getByRole('button', { name: 'Go to Home' }));
  await waitFor(() => expect(rig.opened).toBe(1), wait);
  expect((await loopback.requests()).filter((request) => request.route === 'finishOnboarding')).toHaveLength(2);
});

test.each([
  ['kept links ask for it again and show it once it is ready', true],
  ['a ready one shows at once', false],
])('the first answer: %s', async (_, linksKept) => {
  const { session: started } = await client.call('startAgentOnboarding');
  await loopback.steer('onboarding', { act: 'first-answer', status: 'ready' });
  const { session: record } = await client.call('getAgentOnboarding', { params: { id: started.id } });
  renderStep(AskStep, { client, session, record, state: { linksKept } });
  // The question shows once: offered, then above its answer.
  screen.getByText('Where does the Harbour redesign stand?');
  if (linksKept) {
    await screen.findByText('Getting the answer ready from what you kept…', {}, wait);
    expect(screen.queryByRole('button', { name: 'Ask' })).toBeNull();
  }
  await screen.findByText('From what you kept: Where does the Harbour redesign stand?', {}, wait);
  expect(screen.queryByText('Getting the answer ready from what you kept…')).toBeNull();
  screen.getByText('Where does the Harbour redesign stand?');
  expect(screen.queryByRole('button', { name: 'Ask' })).toBeNull();
  const routes = (await loopback.requests()).map((request) => request.route);
  expect(routes.filter((route) => route === 'refreshFirstAnswer')).toHaveLength(linksKept ? 1 : 0);
  expect(routes).not.toContain('ask');
});
