// The agent onboarding in the page as the app ships it, in Debian's Chromium, with the loopback
// service playing the AI tool: the live path from the code to done, event streams that keep
// failing giving way to polling, a stream that ends at once, the hint after three quiet minutes,
// and the browser's back button returning to the step before without a reload.
import { describe, expect, test } from 'vitest';
import { eventually, useAppPage } from './app-page';

const app = useAppPage('agent-onboarding');
const { page, steer, requests, open, tokenFor, screenshot } = app;

/** The step's heading; read at once, so a step without one reads as null rather than waiting. */
const heading = () => page.locator('.auth-main h1').first().textContent({ timeout: 1_000 }).catch(() => null);
const tool = (body: unknown) => steer('onboarding', body);

/** Opens the onboarding signed in as Maya, who set up before: it starts on the tool step. */
async function openOnboarding(): Promise<void> {
  const token = await tokenFor('maya@example.com');
  await open();
  await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
  await open('?onboarding=1');
}

const prompt = () => page.locator('.agent-step pre.agent-code');

describe('the agent onboarding', () => {
  test('the live path: waiting for the code, live, choosing two projects, saving and done', async () => {
    await openOnboarding();
    await eventually(heading).toBe('Set up with your AI tool');
    await eventually(() => prompt().textContent()).toMatch(/My setup code is \w{4}-\w{4}/);
    expect(await page.getByText('Waiting for Claude. This page moves on by itself.').count()).toBe(1);
    await screenshot('tool');

    await tool({ act: 'connect', name: 'Claude (harbour)' });
    await eventually(heading).toBe('Claude is looking at your work');
    await tool({ act: 'read' });
    await tool({ act: 'propose', projects: [{ name: 'Harbour redesign', summary: 'The new site.' }, { name: 'Hiring', summary: 'Two designers.' }] });
    await eventually(heading).toBe('Which projects should it bring in?');
    await page.getByRole('button', { name: 'Use these 2 projects' }).click();
    await eventually(heading).toBe('Your turn: answer Claude');
    expect((await requests('chooseOnboardingProjects'))[0]?.body).toEqual({ projects: ['Harbour redesign', 'Hiring'] });

    await tool({
      act: 'save',
      projects: [{ name: 'Harbour redesign', area: 'product' }, { name: 'Hiring', area: 'company' }],
      items: [
        { text: 'Launch the new site on 3 March.', kind: 'decision', project: 'Harbour redesign' },
        { text: 'Two designers start in April.', kind: 'status', project: 'Hiring', state: 'to_check' },
      ],
    });
    await eventually(heading).toBe('Saving what Claude found');
    await eventually(() => page.locator('.agent-desk-counts').textContent()).toBe('1 saved · 1 to check');
    await tool({ act: 'done' });
    await eventually(heading).toBe('Your cortel is set up');
    expect(await page.getByText('1 saved · 1 to check · 2 new projects').count()).toBe(1);
    expect(await page.locator('.agent-sentence').textContent()).toBe('Set up. Ask it something.');
    await screenshot('done');
  });

  test('after three aborted streams the page polls every 3 s and still moves on', async () => {
    await tool({ act: 'fail-streams', count: 3, how: 'drop' });
    await openOnboarding();
    await eventually(heading).toBe('Set up with your AI tool');
    // Three streams, a second and then two seconds apart, then only reads.
    await expect.poll(async () => (await requests('agentOnboardingEvents')).length, { timeout: 20_000 }).toBe(3);
    const polled = async () => (await requests('getAgentOnboarding')).length;
    const before = await polled();
    await expect.poll(polled, { timeout: 20_000 }).toBeGreaterThan(before + 1);
    await tool({ act: 'connect', name: 'Codex' });
    await expect.poll(heading, { timeout: 20_000 }).toBe('Codex is looking at your work');
    expect(await requests('agentOnboardingEvents')).toHaveLength(3);
  });

  test('a stream that ends at once is started again a second later, not at once', async () => {
    await tool({ act: 'fail-streams', count: 50, how: 'end' });
    await page.clock.install();
    await openOnboarding();
    const streams = async () => (await requests('agentOnboardingEvents')).length;
    await eventually(streams).toBeGreaterThan(0);
    await page.clock.pauseAt(Date.now() + 10_000);
    try {
      // Real time passes but the page's clock does not: the next stream waits for its second, so
      // the count holds still (a stream already on its way when the clock stopped may land first).
      let started = await streams();
      await expect
        .poll(
          async () => {
            const before = started;
            await page.waitForTimeout(1_500);
            started = await streams();
            return started === before;
          },
          { timeout: 20_000 },
        )
        .toBe(true);
      await page.clock.runFor(1_000);
      await eventually(streams).toBe(started + 1);
      await page.clock.runFor(1_000);
      await eventually(streams).toBe(started + 2);
    } finally {
      await page.clock.resume();
    }
  });

  test('three minutes without a word from the tool, checked every ten seconds, show the hint', async () => {
    await page.clock.install();
    await openOnboarding();
    await eventually(() => prompt().count()).toBe(1);
    // The quiet counts from the page's first read of the record, which it has had once it opens
    // the record's event stream: the clock moves on only after that read came back.
    await eventually(async () => (await requests('agentOnboardingEvents')).length).toBeGreaterThan(0);
    const hint = page.getByText('Nothing from Claude yet. Check that Quillon is added in Claude and that you pasted the prompt in a new chat.');
    await page.clock.runFor(160_000);
    expect(await hint.count()).toBe(0);
    await page.clock.runFor(40_000);
    await eventually(() => hint.count()).toBe(1);
    await screenshot('quiet');
  });

  test('going back in the browser returns to the step before without reloading the page', async () => {
    await openOnboarding();
    await eventually(heading).toBe('Set up with your AI tool');
    await page.evaluate(() => Object.assign(window, { stillHere: true }));
    await page.getByRole('button', { name: 'Answer a few quick questions instead' }).click();
    await eventually(heading).toBe('A few quick answers');
    // The browser's own back and forward, as the buttons do them (no navigation to wait for).
    await page.evaluate(() => history.back());
    await eventually(heading).toBe('Set up with your AI tool');
    await page.evaluate(() => history.forward());
    await eventually(heading).toBe('A few quick answers');
    expect(await page.evaluate(() => (window as unknown as { stillHere?: boolean }).stillHere)).toBe(true);
    expect(await requests('currentAgentOnboarding')).toHaveLength(1);
  });
});
