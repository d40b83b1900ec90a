// The agent onboarding against the loopback service, with the test playing the AI tool: where it
// opens, picking what the person does, the tool step handing out a code and moving on, the live
// step's states, the draft kept on each change of step, and the desk's sentence and counts.
import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { useLoopback } from '../../../tests/unit/loopback';
import type { ApiClient } from '../../api/client';
import type { Session } from '../../api/records';
import { AgentOnboarding } from './AgentOnboarding';

// The page's updates come from a real service on its own time; the tests wait for what they show.
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;

vi.setConfig({ testTimeout: 30_000 });
// A loaded machine can take seconds to answer; every wait below is for a condition.
configure({ asyncUtilTimeout: 10_000 });
const loopback = useLoopback();
const NEWCOMER = 'sam@example.com';

afterEach(() => {
  cleanup();
  localStorage.clear();
  window.history.replaceState(null, '', '/');
});

let opened = 0;

async function show(email = 'maya@example.com', address = '/?onboarding=1'): Promise<{ client: ApiClient; session: Session }> {
  window.history.replaceState(null, '', address);
  const client = await loopback.signedInClient(email);
  const session = await client.call('getSession');
  opened = 0;
  render(<AgentOnboarding client={client} session={session} open={() => (opened += 1)} />);
  return { client, session };
}

const steer = (body: unknown) => loopback.steer('onboarding', body);
const on = (step: string) => waitFor(() => expect(document.querySelector('.agent-onboarding')?.getAttribute('data-step')).toBe(step), { timeout: 10_000 });
const heading = (name: string) => screen.findByRole('heading', { level: 1, name }, { timeout: 10_000 });

async function sent(route: string) {
  return (await loopback.requests()).filter((request) => request.route === route);
}

/** Starts a record for a person as the page would, before the page opens. */
async function recordFor(email = 'maya@example.com') {
  const client = await loopback.signedInClient(email);
  return (await client.call('startAgentOnboarding')).session;
}

describe('where the onboarding opens', () => {
  test('a person who set up before and has no record goes to the tool step, which starts one and saves its draft', async () => {
    await show();
    await heading('Set up with your AI tool');
    const prompt = await screen.findByText(/My setup code is/, {}, { timeout: 10_000 });
    expect(prompt.tagName).toBe('PRE');
    expect(await sent('startAgentOnboarding')).toHaveLength(1);
    await waitFor(async () => expect((await sent('saveOnboardingDraft')).at(-1)?.body).toEqual({ step: 'tool', tool: 'claude', links: [], jobId: null }));
    expect(screen.getByText('Waiting for Claude. This page moves on by itself.')).toBeTruthy();
    expect(document.querySelector('.agent-sentence')?.textContent).toBe('Waiting for Claude.');
    expect(document.querySelector('.agent-desk-counts')?.textContent).toBe('0 saved · 0 to check');
  });

  test.each([
    ['connected', 'live', 'Claude is looking at your work'],
    ['waiting, with the draft on "quick"', 'quick', null],
    ['waiting, with the draft on "start"', 'tool', 'Set up with your AI tool'],
  ])('an open record that is %s opens on %s', async (what, step, title) => {
    const record = await recordFor();
    const client = await loopback.signedInClient();
    if (what === 'connected') await steer({ act: 'connect', name: 'Claude' });
    else await client.call('saveOnboardingDraft', { params: { id: record.id }, body: { step: what.includes('quick') ? 'quick' : 'start', tool: 'claude' } });
    await show();
    await on(step);
    if (title) await heading(title);
    expect(await sent('startAgentOnboarding')).toHaveLength(1);
  });

  test('a failed record counts as none: the tool step starts a new one', async () => {
    await recordFor();
    await steer({ act: 'expire' });
    await show();
    await heading('Set up with your AI tool');
    await waitFor(async () => expect(await sent('startAgentOnboarding')).toHaveLength(2));
  });

  test('a newcomer picks what they do: a personal cortel, no tools yet, then the links step with Claude Code for code', async () => {
    await loopback.steer('sessions', { email: NEWCOMER });
    await show(NEWCOMER);
    await heading('Hi sam. What do you do?');
    expect(screen.queryByText('Go to Home, I’ll finish later')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Building software' }));
    await on('links');
    expect((await sent('createCortel'))[0]?.body).toEqual({ kind: 'personal', region: 'us' });
    expect((await sent('setOnboardingTools'))[0]?.body).toEqual({ aiTools: [], apps: [], writesCode: true });
    await waitFor(async () => expect((await sent('saveOnboardingDraft')).at(-1)?.body).toMatchObject({ step: 'links', tool: 'cc', work: 'code' }));
    expect(await sent('startAgentOnboarding')).toHaveLength(1);
  });

  test('a newcomer whose work the service already knows goes straight to the links step', async () => {
    await loopback.steer('sessions', { email: NEWCOMER });
    await steer({ act: 'current', work: 'ops' });
    await show(NEWCOMER);
    await on('links');
    expect((await sent('setOnboardingTools'))[0]?.body).toEqual({ aiTools: [], apps: [], writesCode: false });
  });

  test('a newcomer whose work is picked again on a reload without an open record still has one new cortel', async () => {
    await loopback.steer('sessions', { email: NEWCOMER });
    await steer({ act: 'current', work: 'ops' });
    await show(NEWCOMER);
    await on('links');
    await waitFor(async () => expect(await sent('startAgentOnboarding')).toHaveLength(1));
    cleanup();
    await steer({ act: 'expire' });
    await show(NEWCOMER);
    await on('links');
    expect(await sent('createCortel')).toHaveLength(1);
  });

  test('a start the service cannot answer says so, and a retry opens the onboarding', async () => {
    await loopback.steer('script', { route: 'currentAgentOnboarding', status: 503 });
    await show();
    await screen.findByText('Answered 503 on purpose.', {}, { timeout: 10_000 });
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await heading('Set up with your AI tool');
  });
});

describe('following the AI tool', () => {
  test('the tool step moves on to live when the tool connects, and live follows it to done', async () => {
    await show();
    await screen.findByText(/My setup code is/, {}, { timeout: 10_000 });
    await steer({ act: 'connect', name: 'Claude Code (harbour)' });
    await heading('Claude Code is looking at your work');
    expect(screen.getByText('Claude Code connected · harbour')).toBeTruthy();
    expect(document.querySelector('.agent-sentence')?.textContent).toBe('Claude Code is looking at your work.');

    await steer({ act: 'propose', projects: [{ name: 'Harbour redesign', summary: 'The new site.' }, { name: 'Hiring' }, { name: 'Taxes' }] });
    await heading('Which projects should it bring in?');
    expect(screen.getByText(/Claude Code found 3 projects\./)).toBeTruthy();
    fireEvent.click(screen.getByRole('checkbox', { name: /Taxes/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Use these 2 projects' }));
    await heading('Your turn: answer Claude Code');
    expect(screen.getByText('You chose Harbour redesign and Hiring. Answer Claude Code in its chat and it saves them.')).toBeTruthy();
    expect((await sent('chooseOnboardingProjects'))[0]?.body).toEqual({ projects: ['Harbour redesign', 'Hiring'] });

    await steer({ act: 'ask', stop: 'save', question: 'Save these two?', projects: ['Harbour redesign', 'Hiring'] });
    await screen.findByText('You kept 2 projects here. Claude Code is asking if it may save them. Answer in Claude Code.', {}, { timeout: 10_000 });
    expect(within(document.querySelector('.agent-asked') as HTMLElement).getByText('Save these two?')).toBeTruthy();
    expect(document.querySelector('.agent-sentence')?.textContent).toBe('Your turn: answer Claude Code.');

    await steer({
      act: 'save',
      projects: [{ name: 'Harbour redesign', area: 'product' }],
      items: [
        { text: 'Launch on 3 March.', kind: 'decision', project: 'Harbour redesign' },
        { text: 'Maybe move the launch.', kind: 'status', project: 'Harbour redesign', state: 'to_check' },
      ],
      aboutYou: [{ section: 'who', state: 'saved' }],
    });
    await heading('Saving what Claude Code found');
    expect(screen.getByText('Maybe move the launch. · to check')).toBeTruthy();
    expect(screen.getByText('Who I am · saved in your words')).toBeTruthy();
    expect(document.querySelector('.agent-desk-counts')?.textContent).toBe('1 saved · 1 to check');
    expect(document.querySelector('.agent-kinds')?.textContent).toBe('1 Decisions');

    await steer({ act: 'done' });
    await heading('Your cortel is set up');
    expect(screen.getByText('1 saved · 1 to check · 1 new project')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Next: ask it something' }));
    await on('ask');
    expect(screen.queryByText('Go to Home, I’ll finish later')).toBeNull();
  });

  test.each([
    ['replaced', 'A newer setup started, maybe in another tab or on another device. Everything already saved stays.'],
    ['expire', 'The code ran out after 30 minutes without anything from your AI tool. Everything already saved stays.'],
  ])('a setup that stopped (%s) says why, and "Start again" hands out a new code', async (how, line) => {
    await recordFor();
    await steer({ act: 'connect' });
    await show();
    await on('live');
    await steer(how === 'expire' ? { act: 'expire' } : { act: 'fail', reason: 'replaced' });
    await heading('This setup stopped');
    expect(screen.getByText(line)).toBeTruthy();
    expect(document.querySelector('.agent-sentence')?.textContent).toBe('This setup stopped. What arrived stays.');
    fireEvent.click(screen.getByRole('button', { name: 'Start again' }));
    await heading('Set up with your AI tool');
    await waitFor(async () => expect(await sent('startAgentOnboarding')).toHaveLength(2));
  });

  test('a code replaced from another tab while the tool step waits shows the setup stopped, without starting one of its own', async () => {
    await show();
    await screen.findByText(/My setup code is/);
    await steer({ act: 'fail', reason: 'replaced' });
    await heading('This setup stopped');
    expect(await sent('startAgentOnboarding')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Start again' }));
    await heading('Set up with your AI tool');
    await screen.findByText(/My setup code is/);
    expect(await sent('startAgentOnboarding')).toHaveLength(2);
  });

  test('going back in history returns to the step before, and the foot link opens the app', async () => {
    await show();
    await heading('Set up with your AI tool');
    fireEvent.click(screen.getByRole('button', { name: 'Answer a few quick questions instead' }));
    await on('quick');
    await act(async () => {
      window.history.back();
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    await heading('Set up with your AI tool');
    fireEvent.click(screen.getByRole('button', { name: 'Go to Home, I’ll finish later' }));
    expect(opened).toBe(1);
  });

  test('links given from the address go on to their review, which shows its rows on the desk and returns to the tool', async () => {
    await show('maya@example.com', '/?onboarding=1&step=links');
    await heading('Where can we find you?');
    fireEvent.change(screen.getByLabelText('Your website'), { target: { value: 'janedoe.com' } });
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await heading('Here’s what we picked up');
    await waitFor(() => expect(document.querySelector('.agent-desk-counts')?.textContent).toBe('0 saved · 0 to check · 5 not saved yet'));
    expect(document.querySelector('.agent-sentence')?.textContent).toBe('What you keep lands here.');
    fireEvent.click(screen.getByRole('button', { name: 'Keep all' }));
    await heading('Set up with your AI tool');
    expect(screen.queryByRole('button', { name: 'See them' })).toBeNull();
    const { jobId } = (await sent('startOnboardingLinks'))[0] ? { jobId: expect.any(String) } : { jobId: null };
    await waitFor(async () => expect((await sent('saveOnboardingDraft')).at(-1)?.body).toMatchObject({ step: 'tool', jobId, links: [{ kind: 'website', url: 'janedoe.com' }] }));
  });
});
