// The meeting page with a 3-hour transcript, in Debian's Chromium against the loopback service:
// the time from each keystroke in "Search the transcript" to the end of the next frame, and to the
// match count being right, as the person types a search one letter at a time.
// Run: cd page && node --import tsx ../bench/meeting-views.mjs
import { startFakeService } from '../tests/fake-service/service';
import { closeAll, launchChromium, servePage } from '../page/tests/browser/harness';
import { send } from '../page/tests/fake-service/talk';

const HOURS = 3;
/** A line each 5 s, as a transcript of steady talk has. */
const LINE_MS = 5_000;
const TYPED = 'budget review.';
const RUNS = 3;

const words = ['we', 'agreed', 'the', 'budget', 'review', 'moves', 'to', 'Friday', 'and', 'Ana', 'owns', 'it'];
const text = (n) => `${Array.from({ length: 14 }, (_, k) => words[(n * 7 + k * 3) % words.length]).join(' ')}${n % 40 === 0 ? ' budget review.' : '.'}`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const service = await startFakeService({ log: () => {} });
  const site = await servePage({
    __QV_SERVICE__: { api: service.apiUrl, aiToolHost: '127.0.0.1', downloads: `${service.apiUrl}/downloads`, updaterPublicKey: '' },
  });
  const browser = await launchChromium();
  const steer = async (what, body) => (await fetch(`${service.apiUrl}/__fake/${what}`, { method: 'POST', body: JSON.stringify(body) })).json();
  try {
    const { token } = await steer('sessions', { email: 'maya@example.com' });
    const started = await (await send(service.apiUrl, 'startRecording', { token, body: { surface: 'desktop', consent: true, noticeSent: false } })).json();
    const id = started.recording.id;
    const lines = Array.from({ length: (HOURS * 3_600_000) / LINE_MS }, (_, n) => ({
      speaker: n % 3 === 0 ? 'Speaker 1' : 'Maya Lindqvist', startMs: n * LINE_MS, endMs: (n + 1) * LINE_MS, text: text(n),
    }));
    await steer('meeting', { recordingId: id, set: { status: 'done', transcript: lines, durationS: HOURS * 3600 } });
    const expected = lines.filter((line) => line.text.toLowerCase().includes(TYPED)).length;

    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(() => sessionStorage.setItem('qv.launch.seen', '1'));
    const page = await context.newPage();
    await page.goto(site.url);
    await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
    const frame = [];
    const settled = [];
    for (let run = 0; run < RUNS; run += 1) {
      await page.goto('about:blank');
      await page.goto(`${site.url}#/meeting/${id}`);
      await page.getByRole('tab', { name: 'Transcript' }).click();
      const box = page.getByRole('searchbox', { name: 'Search the transcript' });
      await box.waitFor();
      // Typed inside the page, as input events, so the figures hold no round trips to the browser.
      frame.push(...(await page.evaluate(`(async () => {
        const box = document.querySelector('input[type="search"]');
        const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        const frames = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
        const times = [];
        let text = '';
        for (const letter of ${JSON.stringify(TYPED)}) {
          text += letter;
          const before = performance.now();
          set.call(box, text);
          box.dispatchEvent(new Event('input', { bubbles: true }));
          await frames();
          times.push(performance.now() - before);
        }
        return times;
      })()`)));
      const before = performance.now();
      await page.waitForFunction(
        (count) => document.querySelector('.transcript-count')?.textContent?.startsWith(`${count} of`),
        expected,
        { timeout: 60_000 },
      );
      settled.push(performance.now() - before);
    }
    console.log(`transcript: ${lines.length} lines (${HOURS} h), searching "${TYPED}" (${expected} matching lines)`);
    console.log(`keystroke to next frame: median ${median(frame).toFixed(1)} ms, longest ${Math.max(...frame).toFixed(1)} ms (${frame.length} keystrokes)`);
    console.log(`after the last keystroke, count right within: median ${median(settled).toFixed(1)} ms`);
    await context.close();
  } finally {
    await closeAll(undefined, browser, site, service);
  }
}

await main();
