// The chat-first shell in Debian's Chromium against the loopback service: a kept chat of 500
// turns opened from the recents (click to the last answer drawn), and the longest frame while the
// panel's divider is dragged with three pages open. Prints both, the median of five runs.
// Run: cd page && npx tsx ../bench/chat_shell.ts
import { closeAll, launchChromium, servePageBuiltApart } from '../page/tests/browser/harness';
import { SAMPLE_CORTELS, sampleAnswer } from '../tests/fake-service/fixtures';
import { startFakeService } from '../tests/fake-service/service';
import { contentOf } from '../tests/fake-service/world';

const TURNS = 500;
const RUNS = 5;
const CHAT = '00000000-0000-4000-8000-000000007001';

async function main(): Promise<void> {
  const service = await startFakeService({ log: () => {} });
  const site = await servePageBuiltApart({ api: service.apiUrl, aiToolHost: '127.0.0.1', downloads: `${service.apiUrl}/downloads`, updaterPublicKey: '' });
  const browser = await launchChromium();
  try {
    const steer = async (what: string, body: unknown, method = 'POST') => {
      const response = await fetch(`${service.apiUrl}/__fake/${what}`, { method, body: JSON.stringify(body) });
      return response.json() as Promise<Record<string, unknown>>;
    };
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    // Text scripts: tsx would name the functions handed to the page with a helper the page lacks.
    await context.addInitScript(`try { sessionStorage.setItem('qv.launch.seen', '1'); } catch {}`);
    const page = await context.newPage();
    const figures: Record<'open' | 'answer' | 'frame', number[]> = { open: [], answer: [], frame: [] };
    for (let run = 0; run < RUNS; run += 1) {
      await steer('reset', {});
      await steer('settings', { flags: { chat_shell: true } }, 'PATCH');
      const content = contentOf(service.world, SAMPLE_CORTELS.personal);
      const at = new Date().toISOString();
      content.conversations = [
        {
          conversation: { id: CHAT, title: 'A long chat', project: null, messageCount: TURNS, createdAt: at, updatedAt: at },
          messages: Array.from({ length: TURNS }, (_, n) => ({
            id: `00000000-0000-4000-8000-${String(100_000 + n).padStart(12, '0')}`,
            question: `Question ${n + 1}: what did we settle about part ${n + 1}?`,
            answer: {
              ...sampleAnswer(`Question ${n + 1}`, `Answer ${n + 1}: part ${n + 1} was settled on **Tuesday**, as the notes say [1].`, content, new Date()),
              conversationId: CHAT,
            },
            withheld: false,
            withheldBecause: null,
            at,
          })),
        },
      ];
      const { token } = (await steer('sessions', { email: 'maya@example.com' })) as { token: string };
      await page.goto(site.url);
      await page.evaluate(`localStorage.setItem('qv.desktop.session', ${JSON.stringify(token)})`);
      await page.goto('about:blank');
      await page.goto(site.url);
      const row = page.getByRole('navigation', { name: 'Sidebar' }).getByRole('button', { name: 'A long chat', exact: true });
      await row.waitFor();

      const started = performance.now();
      const answered = page.waitForResponse((response) => response.url().includes(`/v1/conversations/${CHAT}`)).then(() => performance.now() - started);
      await row.click();
      await page.getByText(`Answer ${TURNS}: part ${TURNS} was settled`).waitFor({ timeout: 60_000 });
      await page.evaluate(`new Promise((done) => requestAnimationFrame(() => done(null)))`);
      figures.open.push(performance.now() - started);
      figures.answer.push(await answered);

      for (const name of ['To check', 'Meetings', 'Your apps']) {
        await page.getByRole('navigation', { name: 'Sidebar' }).getByRole('button', { name, exact: true }).click();
      }
      await page.getByRole('tablist', { name: 'Open pages' }).getByRole('tab').nth(2).waitFor();
      const divider = await page.getByRole('separator', { name: 'Panel width' }).boundingBox();
      if (!divider) throw new Error('The panel has no divider');
      const x = divider.x + divider.width / 2;
      const y = divider.y + divider.height / 2;
      await page.evaluate(`(() => {
        window.__gaps = [];
        window.__going = true;
        let last = performance.now();
        const tick = (now) => {
          window.__gaps.push(now - last);
          last = now;
          if (window.__going) requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      })()`);
      await page.mouse.move(x, y);
      await page.mouse.down();
      for (let step = 1; step <= 40; step += 1) await page.mouse.move(x - step * 6, y);
      for (let step = 1; step <= 40; step += 1) await page.mouse.move(x - 240 + step * 9, y);
      await page.mouse.up();
      const longest = (await page.evaluate(`(() => {
        window.__going = false;
        return Math.max(...window.__gaps.slice(1));
      })()`)) as number;
      figures.frame.push(longest);
    }
    const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
    console.log(`chat-first shell, median of ${RUNS} runs`);
    console.log(`a kept chat of ${TURNS} turns: click to drawn          ${median(figures.open).toFixed(0)} ms`);
    console.log(`  of which the service's answer                   ${median(figures.answer).toFixed(0)} ms`);
    console.log(`longest frame while the divider is dragged (3 tabs)  ${median(figures.frame).toFixed(1)} ms`);
    await context.close();
  } finally {
    await closeAll(browser, site, service);
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
