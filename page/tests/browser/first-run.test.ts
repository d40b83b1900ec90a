// The first run in the page as the app ships it, in Debian's Chromium, against the loopback
// service and its stand-in connection kit: a start the service cannot answer, a whole personal
// run from sign-up to home, ChatGPT's plan gate, a start from the address, and the drawing held
// still when the system asks for reduced motion.
import { describe, expect, test } from 'vitest';
import { allowInKit, eventually, useAppPage } from './app-page';
import { area, memory } from './fixtures/cortel';

const app = useAppPage('first-run');
const { page, steer, requests, open, tokenFor, screenshot } = app;

const heading = () => page.locator('.auth-title').first().textContent();
const choice = (name: string) => page.locator(`.choice:has(b:text-is("${name}"))`);

/** Opens the first run signed in as Maya, whose sessions go the classic way. */
async function openSignedIn(query: string): Promise<void> {
  await steer('settings', { flags: { agent_onboarding: false } }, 'PATCH');
  const token = await tokenFor('maya@example.com');
  await open();
  await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
  await open(query);
}

describe('the first run', () => {
  test('a start the service cannot answer shows the error view, and a retry goes on', async () => {
    await page.route('**/v1/session', (route) => route.abort('internetdisconnected'));
    await open('?onboarding=1');
    await page.getByText('Couldn’t load this').waitFor();
    expect(await page.getByText('Quillon couldn’t reach the service. Check your connection, then try again.').count()).toBe(1);
    await page.unroute('**/v1/session');
    await page.getByRole('button', { name: 'Retry' }).click();
    await eventually(heading).toBe('Create your account');
  });

  test('a personal run goes from sign-up to home, connecting an app and testing Claude on the way', async () => {
    await open('?onboarding=1');
    await eventually(heading).toBe('Create your account');
    expect(await page.getByText('Step 1 of 6 · Create your account').count()).toBe(1);
    await page.getByLabel('Email').fill('jane.doe+work@example.com');
    await page.getByRole('button', { name: 'Continue with email' }).click();
    await eventually(heading).toBe('Welcome, Jane. Who is this cortel for?');
    expect((await requests('signUp'))[0]?.body).toEqual({ name: 'Jane Doe Work', email: 'jane.doe+work@example.com', via: 'email' });
    expect(await page.getByRole('button', { name: 'Back' }).count()).toBe(0);
    await choice('Just me').click();
    await page.getByRole('button', { name: 'Continue' }).click();

    await eventually(heading).toBe('Which tools do you use?');
    await choice('Claude').click();
    await choice('Google Drive').click();
    await page.getByRole('button', { name: 'Continue' }).click();
    await eventually(heading).toBe('Tell it about you');
    expect((await requests('setOnboardingTools'))[0]?.body).toEqual({ aiTools: ['claude'], apps: ['drive'], other: '', writesCode: false });
    const next = page.getByRole('button', { name: 'Continue' });
    expect(await next.isDisabled()).toBe(true);
    await page.getByLabel('What do you do?').fill('I keep the books of five small companies.');
    await eventually(() => page.locator('.first-run-drawing figcaption').textContent()).toBe('Learning your facts.');
    await next.click();

    await eventually(heading).toBe('Bring in what you know');
    const row = page.locator('.first-run-app[data-app="drive"]');
    await row.getByRole('button', { name: 'Connect' }).click();
    await allowInKit(page, 'Google Drive');
    await row.getByText('Connected').waitFor();
    expect(await page.locator('iframe.connect-kit-frame').count()).toBe(0);
    await page.getByRole('button', { name: 'Bring it in now' }).click();
    await page.getByText('Saved 2 things from your apps.').waitFor();
    await page.getByRole('heading', { name: 'First things saved' }).waitFor();
    await eventually(() => page.locator('.first-run-drawing figcaption').textContent()).toBe('2 things from your apps, now in your cortel.');
    await page.getByRole('button', { name: 'Continue' }).click();

    await eventually(heading).toBe('Copy Quillon’s link');
    const open_ = page.getByRole('button', { name: 'Open your cortel' });
    for (let sub = 1; sub < 5; sub += 1) await page.getByRole('button', { name: 'Next' }).click();
    await eventually(heading).toBe('Try it');
    expect(await open_.isDisabled()).toBe(true);
    expect(await page.getByText('Opens after the test works.').count()).toBe(1);
    const said = memory(1, 'Remember that my VAT return is due 7 November.', area(2, 'Work'));
    await steer('script', { route: 'checkConnection', body: { found: true, memory: said, message: 'Claude saved it.' } });
    await page.getByRole('button', { name: 'Check for it' }).click();
    await page.getByText('Claude saved “Remember that my VAT return is due 7 November.” Just now, you said.').waitFor();
    await screenshot('tested');
    await open_.click();
    await eventually(() => page.evaluate(() => window.location.hash)).toBe('#/home');
    expect((await requests('finishOnboarding')).length).toBe(1);
  });

  test('ChatGPT’s walkthrough goes on only with a paid plan, and the free plan turns to Claude', async () => {
    await openSignedIn('?onboarding=1&step=6&tools=gpt');
    await eventually(heading).toBe('Check your ChatGPT plan');
    expect(await page.getByText('Step 6 of 6 · Connect your AI').count()).toBe(1);
    expect(await page.getByRole('button', { name: 'Next' }).count()).toBe(0);
    await choice('I have a paid plan').click();
    expect(await page.getByRole('button', { name: 'Next' }).count()).toBe(1);
    await choice('I use the free plan').click();
    await page.getByText('Free ChatGPT can’t add your cortel yet. Claude’s free plan can, with one connector.').waitFor();
    await page.getByRole('button', { name: 'Connect Claude instead' }).click();
    await eventually(heading).toBe('Copy Quillon’s link');
    expect(await page.locator('.walkthrough').getAttribute('data-tool')).toBe('claude');
  });

  test('a start from the address opens on its step with its tools ticked', async () => {
    await openSignedIn('?onboarding=1&step=4&tools=claude,cc');
    await eventually(heading).toBe('Tell it about you');
    expect(await page.getByText('Step 4 of 6 · About you').count()).toBe(1);
    expect(await page.getByText('About 5 minutes left').count()).toBe(1);
    expect(await page.getByRole('button', { name: 'Continue' }).isDisabled()).toBe(true);
    await page.getByRole('button', { name: 'Back' }).click();
    await eventually(heading).toBe('Which tools do you use?');
    expect(await choice('Claude').getAttribute('aria-pressed')).toBe('true');
    expect(await choice('Claude Code').getAttribute('aria-pressed')).toBe('true');
    expect(await choice('ChatGPT').getAttribute('aria-pressed')).toBe('false');
    expect(await page.locator('details.fold[open] summary').textContent()).toBe('I write code');
    await eventually(() => page.locator('.first-run-drawing figcaption').textContent()).toBe('2 tools, one memory.');
  });

  test('the three answers of “Tell it about you” stand apart, and each takes what is typed into it', async () => {
    await openSignedIn('?onboarding=1&step=4');
    await eventually(heading).toBe('Tell it about you');
    const fields = page.locator('textarea');
    for (const size of [{ width: 1280, height: 800 }, { width: 1600, height: 1000 }]) {
      await page.setViewportSize(size);
      // Each question and its field, top to bottom: none reaches into the one after it.
      const boxes = await fields.evaluateAll((all) =>
        all.flatMap((field) => [field.closest('label')!.querySelector('span')!, field].map((part) => part.getBoundingClientRect().toJSON() as DOMRect)),
      );
      expect(boxes).toHaveLength(6);
      for (let at = 1; at < boxes.length; at += 1) expect(boxes[at]!.top).toBeGreaterThanOrEqual(boxes[at - 1]!.bottom);
    }
    // Typed as a person does: a click where the field is drawn, then the keys.
    for (let at = 0; at < 3; at += 1) {
      const box = (await fields.nth(at).boundingBox())!;
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await page.keyboard.type(`answer ${at + 1}`);
    }
    expect(await fields.evaluateAll((all) => all.map((field) => (field as HTMLTextAreaElement).value))).toEqual(['answer 1', 'answer 2', 'answer 3']);
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test('with reduced motion the drawing holds still', async () => {
    await page.emulateMedia({ reducedMotion: 'reduce' });
    try {
      await openSignedIn('?onboarding=1&step=3&tools=claude,gpt');
      await eventually(heading).toBe('Which tools do you use?');
      const drawing = page.locator('.first-run-drawing svg');
      await eventually(() => drawing.locator('.fr-tool').count()).toBe(2);
      const first = await drawing.screenshot();
      await page.waitForTimeout(500);
      expect((await drawing.screenshot()).equals(first)).toBe(true);
    } finally {
      await page.emulateMedia({ reducedMotion: null });
    }
  });
});
