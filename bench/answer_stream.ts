// The ask box and a streamed answer in Debian's Chromium against the loopback service. A 2,000-delta
// answer (written by the service as fast as it can, the page's worst case): the time from the
// answer's first byte to its first text on screen, to the finished answer, and the main thread's
// busy time meanwhile. Then the box's cost per keystroke with 2,000 characters in it: the text
// classifier alone (in Node), and a key typed in the page (its main-thread time). Prints the figures.
// Run: cd page && npx tsx ../bench/answer_stream.ts
import { performance } from 'node:perf_hooks';
import type { CDPSession, Page } from 'playwright-core';
import { startFakeService } from '../tests/fake-service/service';
import { readBox } from '../page/src/domain/ask-box/box-kind';
import { closeAll, launchChromium, servePageBuiltApart } from '../page/tests/browser/harness';

const DELTAS = 2000;
const TEXT = 2000;
const KEYS = 40;
const RUNS = 5;

// The page's scripts are texts: tsx names the functions it compiles with a helper the page does
// not have, and a function handed to the page as it stands would fail there.
const WATCH_ANSWER = `(() => {
  window.firstText = null;
  const seen = new MutationObserver(() => {
    if (window.firstText === null && document.querySelector('.answer-slot .answer-text')?.textContent) {
      window.firstText = performance.now();
      seen.disconnect();
    }
  });
  seen.observe(document.body, { childList: true, subtree: true, characterData: true });
})()`;

const ANSWER_TIMES = `(() => {
  const asked = performance.getEntriesByType('resource').filter((entry) => entry.name.endsWith('/v1/ask')).at(-1);
  return { firstByte: asked.responseStart, lastByte: asked.responseEnd, firstText: window.firstText, done: performance.now() };
})()`;

/** The main thread's busy time so far, in milliseconds (Chromium's own count of its tasks). */
async function busy(cdp: CDPSession): Promise<number> {
  const { metrics } = (await cdp.send('Performance.getMetrics')) as { metrics: { name: string; value: number }[] };
  return (metrics.find((metric) => metric.name === 'TaskDuration')?.value ?? 0) * 1000;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function main(): Promise<void> {
  const service = await startFakeService({ log: () => {} });
  const site = await servePageBuiltApart({
    api: service.apiUrl,
    connect: `${service.apiUrl}/connect`,
    aiToolHost: '127.0.0.1',
    downloads: `${service.apiUrl}/downloads`,
    updaterPublicKey: '',
  });
  const browser = await launchChromium();
  const steer = async (what: string, body: unknown) => {
    const response = await fetch(`${service.apiUrl}/__fake/${what}`, { method: 'POST', body: JSON.stringify(body) });
    return response.json() as Promise<Record<string, unknown>>;
  };
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript({ content: "if (location.protocol === 'http:') sessionStorage.setItem('qv.launch.seen', '1');" });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const deltas = Array.from({ length: DELTAS }, (_, n) => (n % 12 === 11 ? `word${n}.\n\n` : `word${n} `));

    const openHome = async (): Promise<void> => {
      await steer('reset', {});
      const { token } = (await steer('sessions', { email: 'maya@example.com' })) as { token: string };
      await page.goto(site.url);
      await page.evaluate(`localStorage.setItem('qv.desktop.session', ${JSON.stringify(token)})`);
      await page.goto('about:blank');
      await page.goto(`${site.url}#/home`);
      // A page that failed to start is blank: no figure is taken from it.
      await page.locator('.cortel-name').waitFor({ timeout: 30_000 });
      await page.locator('#box-in').waitFor();
    };

    const answers: { toText: number; toDone: number; busy: number; stream: number }[] = [];
    for (let run = 0; run < RUNS; run += 1) {
      await openHome();
      await steer('script', { route: 'ask', stream: { deltas }, times: 1 });
      await page.evaluate(WATCH_ANSWER);
      await page.locator('#box-in').fill('What did we agree?');
      const before = await busy(cdp);
      await page.locator('#box-in').press('Enter');
      await page.locator('.answer-slot[aria-busy="false"]').waitFor({ timeout: 60_000 });
      const after = await busy(cdp);
      const times = (await page.evaluate(ANSWER_TIMES)) as { firstByte: number; lastByte: number; firstText: number | null; done: number };
      if (times.firstText === null) throw new Error('No answer text was drawn');
      answers.push({
        toText: times.firstText - times.firstByte,
        toDone: times.done - times.firstByte,
        busy: after - before,
        stream: times.lastByte - times.firstByte,
      });
    }

    // The classifier on a 2,000-character text, as each keystroke runs it.
    const long = 'Remember that '.padEnd(TEXT - 1, 'the venue on Friday holds forty people and ') + '.';
    let sink = 0;
    const classifierStart = performance.now();
    for (let n = 0; n < 2000; n += 1) sink += readBox(long.slice(0, TEXT - (n % 7)), null).kind?.length ?? 0;
    const classifier = (performance.now() - classifierStart) / 2000;

    // Keys typed into a box that holds 2,000 characters, one at a time.
    await openHome();
    await page.locator('#box-in').fill(long.slice(0, TEXT - KEYS));
    await page.locator('#box-in').press('End');
    const perKey: number[] = [];
    for (let key = 0; key < KEYS; key += 1) {
      const before = await busy(cdp);
      await page.keyboard.type('a');
      await waitForFrame(page);
      perKey.push((await busy(cdp)) - before);
    }
    if ((await page.locator('#box-in').inputValue()).length !== TEXT) throw new Error('The box did not take every key');

    console.log(`An answer of ${DELTAS} deltas, median of ${RUNS} runs (the service writes them back to back)`);
    console.log(`  first byte to first text on screen  ${median(answers.map((a) => a.toText)).toFixed(1)} ms`);
    console.log(`  first byte to last byte             ${median(answers.map((a) => a.stream)).toFixed(1)} ms`);
    console.log(`  first byte to the finished answer   ${median(answers.map((a) => a.toDone)).toFixed(1)} ms`);
    console.log(`  main-thread busy, Enter to finished ${median(answers.map((a) => a.busy)).toFixed(1)} ms`);
    console.log(`The box with ${TEXT} characters`);
    console.log(`  classifier per keystroke (Node)     ${(classifier * 1000).toFixed(1)} µs${sink < 0 ? '' : ''}`);
    console.log(`  main-thread busy per key, median    ${median(perKey).toFixed(2)} ms (largest ${Math.max(...perKey).toFixed(2)} ms)`);
    await context.close();
  } finally {
    await closeAll(browser, site, service);
  }
}

/** Resolves once the page has drawn a frame after what it was just given. */
async function waitForFrame(page: Page): Promise<void> {
  await page.evaluate('new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)))');
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
