// The window at the sizes people use most, in Debian's Chromium (the built page, the fake bridge,
// the loopback service): in the settings dialog, the chat-first shell with its sidebar and panel,
// and the add sheet, nothing scrolls sideways and no icon, count or badge is cut off by the box it
// sits in; the add sheet's tab strip stays where it is as its tabs are chosen.
import { describe, expect, test } from 'vitest';
import { SAMPLE_CORTELS } from '../../../tests/fake-service/fixtures';
import { contentOf } from '../../../tests/fake-service/world';
import { eventually, useAppPage } from './app-page';

// Scrollbars take room beside the content, as in the app's WebKitGTK window.
const app = useAppPage('layout', undefined, { scrollbars: true });
const { page, steer, open, openSignedIn, tokenFor, screenshot } = app;

const SIZES = [
  { width: 1280, height: 800 },
  { width: 1600, height: 1000 },
];

/** What scrolls sideways within `root`, and which icons, counts and badges a box cuts off. */
function faultsIn(root: string): Promise<string[]> {
  return page.evaluate((selector) => {
    const name = (el: Element) => {
      const classes = typeof el.className === 'string' && el.className.trim() ? `.${el.className.trim().split(/\s+/).join('.')}` : '';
      const label = el.getAttribute('aria-label') ?? el.closest('[aria-label]')?.getAttribute('aria-label');
      return `${el.tagName.toLowerCase()}${classes}${label ? ` (${label})` : ''}`;
    };
    const scope = document.querySelector(selector);
    if (!scope) return [`nothing matches ${selector}`];
    const found: string[] = [];
    for (const el of [scope, ...scope.querySelectorAll('*')]) {
      const style = getComputedStyle(el);
      const sideways = style.overflowX === 'auto' || style.overflowX === 'scroll';
      if (sideways && el.clientWidth > 0 && el.scrollWidth > el.clientWidth + 1) found.push(`scrolls sideways: ${name(el)}`);
    }
    for (const el of scope.querySelectorAll('svg, .cs-count, .count-badge')) {
      const box = el.getBoundingClientRect();
      if (box.width === 0) continue;
      for (let up = el.parentElement; up && up !== document.body; up = up.parentElement) {
        const style = getComputedStyle(up);
        const edge = up.getBoundingClientRect();
        // A box that scrolls up and down may hold what is out of sight; only its sides cut.
        const cutsSides = style.overflowX !== 'visible';
        const cutsEnds = style.overflowY === 'hidden' || style.overflowY === 'clip';
        const outSides = box.left < edge.left - 0.5 || box.right > edge.right + 0.5;
        const outEnds = box.top < edge.top - 0.5 || box.bottom > edge.bottom + 0.5;
        if ((cutsSides && outSides) || (cutsEnds && outEnds)) {
          found.push(`cut off: ${name(el)} in ${name(up)}`);
          break;
        }
      }
    }
    return found;
  }, root);
}

/** A kept chat whose title is longer than the sidebar is wide. */
function longChat() {
  const at = new Date().toISOString();
  const conversation = {
    id: '00000000-0000-4000-8000-000000005001',
    title: 'What did we agree with the harbour office about the launch party, its budget and the guest list?',
    project: null,
    messageCount: 0,
    createdAt: at,
    updatedAt: at,
  };
  contentOf(app.service.world, SAMPLE_CORTELS.personal).conversations = [{ conversation, messages: [] }];
}

async function openChatShell(): Promise<void> {
  await steer('settings', { flags: { chat_shell: true } }, 'PATCH');
  const token = await tokenFor('maya@example.com');
  await open();
  await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
  await open();
  await page.locator('.cs-frame[data-view="Chat"]').waitFor();
}

describe.each(SIZES)('at $width×$height', (size) => {
  test('the settings dialog neither scrolls sideways nor cuts anything off', async () => {
    await page.setViewportSize(size);
    await openSignedIn('#/settings/about');
    await page.getByRole('dialog', { name: 'Settings' }).waitFor();
    await eventually(() => faultsIn('[role="dialog"]')).toEqual([]);
  });

  test('the chat-first shell’s sidebar and panel neither scroll sideways nor cut anything off', async () => {
    await page.setViewportSize(size);
    longChat();
    await openChatShell();
    const sidebar = page.getByRole('navigation', { name: 'Sidebar' });
    await sidebar.getByRole('button', { name: 'Cortel', exact: true }).first().click();
    await sidebar.getByRole('button', { name: 'To check' }).first().click();
    await page.getByRole('tablist', { name: 'Open pages' }).getByRole('tab', { name: 'To check' }).waitFor();
    await screenshot(`chat-shell-${size.width}`);
    await eventually(() => faultsIn('.cs-frame')).toEqual([]);
  });

  test('the add sheet’s tab strip stays put as each tab is chosen', async () => {
    await page.setViewportSize(size);
    await openSignedIn('#/home');
    await page.getByRole('button', { name: 'Add to your cortel' }).first().click();
    const sheet = page.getByRole('dialog');
    const tabs = sheet.getByRole('tab');
    await tabs.first().waitFor();
    const places: { x: number; y: number }[] = [];
    for (let at = 0; at < (await tabs.count()); at += 1) {
      await tabs.nth(at).click();
      await eventually(() => tabs.nth(at).getAttribute('aria-selected')).toBe('true');
      const strip = (await sheet.getByRole('tablist').boundingBox())!;
      places.push({ x: Math.round(strip.x), y: Math.round(strip.y) });
    }
    expect(new Set(places.map((place) => `${place.x},${place.y}`)).size).toBe(1);
    expect(await faultsIn('[role="dialog"]')).toEqual([]);
  });
});
