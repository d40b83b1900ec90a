// The map with a large cortel, in Debian's Chromium with software WebGL: the model build with its
// layouts for 1,000, 5,000 and 20,000 memories, one frame's label placement over as many dots, and
// the script time per frame while the sphere turns with 1,000 and 5,000. Prints the figures.
// Run: cd page && npx tsx ../bench/map.ts
import { closeAll, launchChromium, serveFixture, WEBGL_FLAGS } from '../page/tests/browser/harness';

const SIZES = [1000, 5000, 20000];

async function main(): Promise<void> {
  const site = await serveFixture('map-bench.html');
  const browser = await launchChromium(WEBGL_FLAGS);
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(site.url);
    await page.waitForFunction(() => window.mapBench !== undefined);
    console.log('memories  model+layouts ms  labels per frame ms');
    for (const count of SIZES) {
      const built = await page.evaluate((n) => window.mapBench.build(n), count);
      const placed = await page.evaluate((n) => window.mapBench.labels(n), count);
      console.log(`${String(count).padStart(8)}  ${built.toFixed(1).padStart(16)}  ${placed.toFixed(2).padStart(19)}`);
    }
    // Software WebGL draws the points on the CPU, so frames per second say more about the machine.
    for (const count of [1000, 5000]) {
      const t = await page.evaluate((n) => window.mapBench.turning(n), count);
      console.log(
        `sphere turning with ${count}: ${t.scriptMs.toFixed(1)} ms script per frame (p95 ${t.p95Ms.toFixed(1)} ms), ${t.frames} frames in 5 s`,
      );
    }
  } finally {
    await closeAll(browser, site);
  }
}

void main();
