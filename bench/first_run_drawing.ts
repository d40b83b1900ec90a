// The first run's drawing at 96 dots with about 60 motes in flight, in Debian's Chromium: prints
// the frame time (median and 95th percentile of the gaps between animation frames) and the main
// thread's busy time per second, over a few seconds once the drawing has filled up.
// Run: cd page && npx tsx ../bench/first_run_drawing.ts
import { closeAll, launchChromium, serveFixture } from '../page/tests/browser/harness';

const WARM_MS = 2000;
const MEASURE_MS = 4000;

async function main(): Promise<void> {
  const site = await serveFixture('first-run-drawing.html');
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    await page.goto(site.url);
    await page.locator('.first-run-drawing svg circle').first().waitFor();
    await page.waitForTimeout(WARM_MS);
    const busy = async () => {
      const { metrics } = (await cdp.send('Performance.getMetrics')) as { metrics: { name: string; value: number }[] };
      return metrics.find((metric) => metric.name === 'TaskDuration')?.value ?? 0;
    };
    const busyBefore = await busy();
    // A text script: the bundler would otherwise name the page's functions with a helper the
    // page does not have.
    const measured = (await page.evaluate(`(async () => {
      const gaps = [];
      const motes = [];
      let last = performance.now();
      const end = last + ${MEASURE_MS};
      await new Promise((done) => {
        const tick = (now) => {
          gaps.push(now - last);
          last = now;
          motes.push(document.querySelectorAll('.fr-mote').length);
          if (now < end) requestAnimationFrame(tick);
          else done(null);
        };
        requestAnimationFrame(tick);
      });
      return { gaps: gaps.slice(1), motes, dots: document.querySelectorAll('.fr-dot').length };
    })()`)) as { gaps: number[]; motes: number[]; dots: number };
    const busySeconds = (await busy()) - busyBefore;
    const sorted = [...measured.gaps].sort((a, b) => a - b);
    const at = (share: number) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))]!;
    const meanMotes = measured.motes.reduce((sum, n) => sum + n, 0) / measured.motes.length;
    console.log(`first-run drawing: ${measured.dots} dots, ${meanMotes.toFixed(0)} motes in flight on average, ${sorted.length} frames`);
    console.log(`frame time: median ${at(0.5).toFixed(1)} ms, 95th percentile ${at(0.95).toFixed(1)} ms`);
    console.log(`main thread busy: ${((busySeconds * 1000) / (MEASURE_MS / 1000)).toFixed(0)} ms per second`);
  } finally {
    await closeAll(browser, site);
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
