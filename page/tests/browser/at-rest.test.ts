// Nothing that stands still draws: each view of the page as the app ships it, in Debian's
// Chromium over the fake bridge and the loopback service, asks for no animation frame once it
// has settled, runs no CSS animation without end and keeps no sound rendering after its last
// note (opening settings plays one); a meeting recording under its bar neither,
// while its dot still pulses on the page's few ticks a second.
import { describe, expect, test } from 'vitest';
import { desktopRecorder, eventually, useAppPage } from './app-page';

const app = useAppPage('at-rest', async (context) => {
  // Counts the animation frames the page runs, and keeps the audio contexts it makes.
  await context.addInitScript(() => {
    const w = window as unknown as { __frames: number; __audio: AudioContext[] };
    w.__frames = 0;
    w.__audio = [];
    const Audio = window.AudioContext;
    window.AudioContext = class extends Audio {
      constructor(...args: ConstructorParameters<typeof AudioContext>) {
        super(...args);
        w.__audio.push(this);
      }
    };
    const frame = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) =>
      frame((time) => {
        w.__frames++;
        callback(time);
      });
  });
});
const { page, steer, openSignedIn } = app;

/** The frames the page runs in half a second. */
async function framesInHalfASecond(): Promise<number> {
  const count = () => page.evaluate(() => (window as unknown as { __frames: number }).__frames);
  const before = await count();
  await page.waitForTimeout(500);
  return (await count()) - before;
}

/** The CSS animations that run without end, by name. */
const endless = () =>
  page.evaluate(() =>
    document
      .getAnimations()
      .filter((animation) => animation.playState === 'running' && animation.effect?.getComputedTiming().iterations === Infinity)
      .map((animation) => (animation as CSSAnimation).animationName ?? 'script'),
  );

/** The states of the audio contexts the page made. */
const audio = () => page.evaluate(() => (window as unknown as { __audio: AudioContext[] }).__audio.map((context) => context.state));

/** Settled: the view asks for no frames (within the wait a loaded machine may need), runs no
 * endless animation and renders no sound. */
async function expectAtRest() {
  await eventually(framesInHalfASecond, 'animation frames at rest').toBe(0);
  expect(await endless()).toEqual([]);
  await eventually(audio, 'sound rendered at rest').not.toContain('running');
}

describe('at rest', () => {
  test.each([
    ['home', '#/home', '[data-view="Home"]'],
    ['meetings', '#/meetings', '[data-view="Meetings"]'],
    ['settings over the map, which holds its turn behind it,', '#/settings', '.settings-dialog'],
  ])('%s draws nothing once settled', async (_name, hash, shown) => {
    await openSignedIn(hash);
    await page.locator(shown).first().waitFor();
    await expectAtRest();
  });

  test('the chat shell draws nothing once settled', async () => {
    await steer('settings', { flags: { chat_shell: true } }, 'PATCH');
    await openSignedIn();
    await page.locator('.cs-frame[data-view="Chat"]').waitFor();
    await expectAtRest();
  });

  test('a recording meeting draws nothing between its ticks, and its dot still pulses', async () => {
    await openSignedIn('#/meetings');
    await desktopRecorder(page);
    await page.locator('[data-view="Meetings"]').getByRole('button', { name: 'Record meeting' }).first().click();
    const sheet = page.getByRole('dialog', { name: 'Record a meeting' });
    await sheet.getByText('Everyone in this meeting knows I’m recording and is fine with it.').click();
    await sheet.getByRole('button', { name: 'Start recording' }).click();
    const bar = page.locator('.rec-bar[data-phase="on"]');
    await bar.getByText('Recording').waitFor();
    await expectAtRest();
    const opacity = () => bar.locator('.rec-dot').evaluate((dot) => getComputedStyle(dot).opacity);
    const seen = new Set<string>();
    await eventually(async () => seen.add(await opacity()).size, 'the dot pulses').toBeGreaterThan(2);
  });
});
