// Home and To check with a large cortel, in Debian's Chromium against the loopback service:
// 2,000 things waiting and 200 projects. Prints the time from loading the page to the list being
// drawn, for home and for To check, and the longest frame while a kept row slides out.
// Run: cd page && npx tsx ../bench/home.ts
import { startFakeService } from '../tests/fake-service/service';
import { closeAll, launchChromium, servePage } from '../page/tests/browser/harness';
import { area, memory, project, projectRef, reviewItem } from '../page/tests/browser/fixtures/cortel';

const WAITING = 2000;
const PROJECTS = 200;
const RUNS = 5;

async function main(): Promise<void> {
  const service = await startFakeService({ log: () => {} });
  const site = await servePage({
    __QV_SERVICE__: { api: service.apiUrl, aiToolHost: '127.0.0.1', downloads: `${service.apiUrl}/downloads`, updaterPublicKey: '' },
  });
  const browser = await launchChromium();
  try {
    const steer = async (what: string, body: unknown) => {
      const response = await fetch(`${service.apiUrl}/__fake/${what}`, { method: 'POST', body: JSON.stringify(body) });
      return response.json() as Promise<Record<string, unknown>>;
    };
    const work = area(1, 'Work');
    const projects = Array.from({ length: PROJECTS }, (_, n) =>
      project(1000 + n, `Project ${n + 1}`, work, { health: n % 17 === 0 ? 'risk' : 'good', progress: n % 100 }),
    );
    const review = Array.from({ length: WAITING }, (_, n) =>
      reviewItem(10_000 + n, memory(20_000 + n, `Guessed thing number ${n + 1}`, work, { project: projectRef(projects[n % PROJECTS]!) })),
    );
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(() => sessionStorage.setItem('qv.launch.seen', '1'));
    const page = await context.newPage();
    const figures: Record<string, number[]> = { home: [], check: [], frame: [] };
    for (let run = 0; run < RUNS; run += 1) {
      await steer('reset', {});
      await steer('content', { set: { areas: [work], projects, review, groups: [] } });
      const { token } = (await steer('sessions', { email: 'maya@example.com' })) as { token: string };
      await page.goto(site.url);
      await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
      for (const [name, hash, selector] of [
        ['home', '#/home', '[data-view="Home"] .check-row'],
        ['check', '#/check', '[data-view="To check"] .check-row'],
      ] as const) {
        await page.goto('about:blank');
        const started = performance.now();
        await page.goto(`${site.url}${hash}`);
        await page.locator(selector).first().waitFor();
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done(null))));
        figures[name]!.push(performance.now() - started);
      }
      await page.waitForFunction((count) => document.querySelectorAll('[data-view="To check"] .check-row').length >= count, WAITING, { timeout: 60_000 });
      // A text script: the bundler would otherwise name the page's functions with a helper the
      // page does not have.
      const longest = (await page.evaluate(`(async () => {
        const gaps = [];
        let last = performance.now();
        let going = true;
        const tick = (now) => {
          gaps.push(now - last);
          last = now;
          if (going) requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
        const keep = [...document.querySelectorAll('[data-view="To check"] button')].find((b) => b.textContent === 'Keep');
        keep?.click();
        await new Promise((done) => setTimeout(done, 400));
        going = false;
        return Math.max(...gaps.slice(1));
      })()`)) as number;
      figures.frame!.push(longest);
    }
    const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
    console.log(`${WAITING} waiting, ${PROJECTS} projects, median of ${RUNS} runs`);
    console.log(`home: load to list drawn      ${median(figures.home!).toFixed(0)} ms`);
    console.log(`To check: load to list drawn  ${median(figures.check!).toFixed(0)} ms`);
    console.log(`longest frame while a kept row slides out  ${median(figures.frame!).toFixed(1)} ms`);
    await context.close();
  } finally {
    await closeAll(browser, site, service);
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
