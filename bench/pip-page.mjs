// The quick bar's page in Debian's Chromium, built as the app ships it, over the fake bridge and
// the loopback service, signed in and at rest:
// - from the "pip-key" press to the ask box holding the keyboard focus (target: under 100 ms),
//   and to the strip of the window in front shown, at the end of the frame that shows it;
// - the JavaScript heap of the resting page after a garbage collection.
// Each press is let go and the card closed by a second tap before the next run.
// Run: cd page && node --import tsx ../bench/pip-page.mjs
import { startFakeService } from '../tests/fake-service/service';
import { installFakeBridge } from '../page/tests/browser/fake-bridge';
import { closeAll, launchChromium, servePage } from '../page/tests/browser/harness';

const RUNS = 20;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const figures = (values) => `median ${median(values).toFixed(1)} ms, longest ${Math.max(...values).toFixed(1)} ms`;

const answers = {
  settings_get: {
    showPip: true, hideWhenIdle: false, pinned: false, talkKey: 'Ctrl+Alt+K', sounds: false, calmMotion: false, voiceLanguage: 'auto',
    voiceScript: 'native', readAloud: false, pipPlace: null, sources: {}, pausedUntil: null, pausedOpen: false, sourcesSince: null,
    held: {}, accountsSeen: [], openAtLogin: false, loginAskedAt: null, windowApps: {},
  },
  status_get: { state: 'on', pausedUntil: null, waiting: false, signedOut: false, holding: false, sources: {}, sentence: 'Quillon is on.', saving: false },
  pip_avatar: null,
  pip_fit: { left: false, above: true },
  pip_focus: null,
  pip_rest: null,
  window_offer: {
    state: 'read', app: 'Firefox', bundleId: 'firefox', title: 'Quarterly plan', url: 'https://example.com/plan',
    selection: false, text: 'Lunch moves to noon. '.repeat(500), truncated: false,
  },
};

/** In the page: presses the talk key and answers when the box has the focus and when the end of
 * the frame that shows the window's strip came, both from the press. */
function pressAndTime() {
  return new Promise((resolve) => {
    let focused = null;
    const start = performance.now();
    const onFocus = (event) => {
      if (event.target.id === 'qp-in') focused = performance.now() - start;
    };
    document.addEventListener('focusin', onFocus);
    const check = () => {
      const shown = document.querySelector('[aria-label="The window in front"] button');
      if (shown && focused !== null) {
        document.removeEventListener('focusin', onFocus);
        resolve({ focused, offered: performance.now() - start });
      } else requestAnimationFrame(check);
    };
    window.fakeBridge.emit('pip-key', true);
    requestAnimationFrame(check);
  });
}

const service = await startFakeService({ log: () => {} });
const site = await servePage({
  __QV_SERVICE__: { api: service.apiUrl, aiToolHost: '127.0.0.1', downloads: `${service.apiUrl}/downloads`, updaterPublicKey: '' },
});
const browser = await launchChromium();
const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
try {
  // The functions handed to the page were compiled by tsx, which may name them through a helper.
  await context.addInitScript({ content: 'window.__name = (f) => f;' });
  await context.addInitScript(installFakeBridge);
  await context.addInitScript((extra) => Object.assign(window.fakeBridge.answers, extra), answers);
  const page = await context.newPage();
  const { token } = await (await fetch(`${service.apiUrl}/__fake/sessions`, {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email: 'maya@example.com' }),
  })).json();
  await page.goto(site.url);
  await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
  await page.goto(`${site.url}?pip=1`);
  await page.getByRole('button', { name: 'Pip' }).waitFor();

  const focused = [];
  const offered = [];
  for (let run = 0; run < RUNS; run += 1) {
    const time = await page.evaluate(pressAndTime);
    focused.push(time.focused);
    offered.push(time.offered);
    await page.evaluate(() => window.fakeBridge.emit('pip-key', false));
    await page.evaluate(() => {
      window.fakeBridge.emit('pip-key', true);
      window.fakeBridge.emit('pip-key', false);
    });
    await page.locator('.pw-card').waitFor({ state: 'detached' });
  }
  console.log(`pip-key press to the ask box focused (${RUNS} runs): ${figures(focused)} (target under 100 ms)`);
  console.log(`pip-key press to the window in front shown (${RUNS} runs): ${figures(offered)}`);

  const cdp = await context.newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  console.log(`JS heap of the resting page after a collection: ${(usedSize / 1024 / 1024).toFixed(1)} MiB`);
} finally {
  await closeAll(context, browser, site, service);
}
