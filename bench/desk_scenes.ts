// The desk scenes in Debian's Chromium: the cortel desk with 21 crates while 12 found items fly in
// one after another, and the set-up scene while four tools connect. Prints, for each, the median
// and 95th-percentile frame time and the main thread's busy time per second of animation.
// Run: cd page && npx tsx ../bench/desk_scenes.ts
import type { Page } from 'playwright-core';
import { closeAll, launchChromium, serveFixture } from '../page/tests/browser/harness';
import type { SceneInput } from '../page/tests/browser/fixtures/scenes';

const SECONDS = 4;
const kinds = ['decision', 'status', 'preference', 'fact', 'lesson'] as const;
const projects = Array.from({ length: 21 }, (_, n) => ({ id: `p${n}`, name: `Project number ${n + 1}`, area: null }));
const items = Array.from({ length: 12 }, (_, n) => ({
  id: `i${n}`, kind: kinds[n % 5]!, label: `A found thing, number ${n + 1}, with a longer label to wrap`,
  state: 'saved' as const, projectId: `p${(n * 5) % 21}`,
}));
const tools = ['claude_code', 'codex', 'cursor', 'antigravity'].map((id, n) => ({
  id, name: id, state: 'connecting' as const, logo: ['cc', 'codex', 'cursor', null][n]!,
}));

interface Figures {
  median: number;
  p95: number;
  busyPerSecond: number;
}

async function measure(page: Page, start: SceneInput, then: SceneInput): Promise<Figures> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.evaluate((input) => window.showScene(input), start);
  await page.locator('svg').first().waitFor();
  const busy = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return metrics.find((metric) => metric.name === 'TaskDuration')!.value;
  };
  const before = await busy();
  // A text script: the bundler would otherwise name the functions with a helper the page lacks.
  const gaps = (await page.evaluate(`(async () => {
    window.showScene(${JSON.stringify(then)});
    const gaps = [];
    let last = performance.now();
    const end = last + ${SECONDS * 1000};
    await new Promise((done) => {
      const tick = (now) => {
        gaps.push(now - last);
        last = now;
        if (now < end) requestAnimationFrame(tick); else done(null);
      };
      requestAnimationFrame(tick);
    });
    return gaps.slice(1);
  })()`)) as number[];
  const after = await busy();
  const sorted = [...gaps].sort((a, b) => a - b);
  return {
    median: sorted[Math.floor(sorted.length / 2)]!,
    p95: sorted[Math.floor(sorted.length * 0.95)]!,
    busyPerSecond: ((after - before) * 1000) / SECONDS,
  };
}

async function main(): Promise<void> {
  const site = await serveFixture('scenes.html');
  const browser = await launchChromium();
  try {
    const print = (name: string, figures: Figures) =>
      console.log(
        `${name.padEnd(46)} frame median ${figures.median.toFixed(1)} ms, p95 ${figures.p95.toFixed(1)} ms; ` +
          `main thread busy ${figures.busyPerSecond.toFixed(0)} ms/s`,
      );
    const open = async () => {
      const page = await browser.newPage({ viewport: { width: 940, height: 1000 } });
      await page.goto(site.url);
      await page.locator('#empty').waitFor();
      return page;
    };
    let page = await open();
    print(
      'cortel desk: 21 crates, 12 items flying in',
      await measure(page, { scene: 'desk', props: { projects, items: [], stage: 'saving' } }, { scene: 'desk', props: { projects, items, stage: 'saving' } }),
    );
    await page.close();
    page = await open();
    const setup = (stage: 'looking' | 'connecting'): SceneInput => ({
      scene: 'setup',
      props: { stage, calm: false, tools, projects: projects.slice(0, 8).map((project) => ({ ...project, out: false })) },
    });
    print('set-up scene: four tools connecting', await measure(page, setup('looking'), setup('connecting')));
    await page.close();
  } finally {
    await closeAll(browser, site);
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
