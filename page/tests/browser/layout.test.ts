// The window at the sizes people use most, in Debian's Chromium (the built page, the fake bridge,
// the loopback service): in the settings dialog, the chat-first shell with its sidebar and panel,
// the map beside the Ask panel, home beside the Ask panel or the map, and the add sheet, nothing
// scrolls sideways, no icon, count or badge is cut off by the box it sits in, and no text is cut
// off at a side without an ellipsis; behind the settings dialog nothing scrolls (WebKitGTK would
// draw its scrollbar over the dialog) and every box keeps its place; the add sheet's tab strip
// stays where it is as its tabs are chosen.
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

/** What scrolls sideways within `root`, which icons, counts and badges a box cuts off, and which
 * texts a box cuts off at a side without an ellipsis. */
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
      // A box that scrolls up and down may hold what is out of sight; only its sides cut, and
      // the boxes around it never see what it holds out of sight.
      let scrolledUpOrDown = false;
      for (let up = el.parentElement; up && up !== document.body; up = up.parentElement) {
        const style = getComputedStyle(up);
        const edge = up.getBoundingClientRect();
        const cutsSides = style.overflowX !== 'visible';
        const cutsEnds = !scrolledUpOrDown && (style.overflowY === 'hidden' || style.overflowY === 'clip');
        const outSides = box.left < edge.left - 0.5 || box.right > edge.right + 0.5;
        const outEnds = box.top < edge.top - 0.5 || box.bottom > edge.bottom + 0.5;
        if ((cutsSides && outSides) || (cutsEnds && outEnds)) {
          found.push(`cut off: ${name(el)} in ${name(up)}`);
          break;
        }
        if (style.overflowY === 'auto' || style.overflowY === 'scroll') scrolledUpOrDown = true;
      }
    }
    // A text that runs past the side of a box that clips it reads cut mid-word, unless that box
    // ends its line in an ellipsis.
    const texts = document.createTreeWalker(scope, NodeFilter.SHOW_TEXT);
    for (let text = texts.nextNode(); text; text = texts.nextNode()) {
      if (!text.textContent?.trim() || !text.parentElement) continue;
      const range = document.createRange();
      range.selectNodeContents(text);
      const box = range.getBoundingClientRect();
      if (box.width === 0) continue;
      for (let up: Element | null = text.parentElement; up && up !== document.body; up = up.parentElement) {
        const style = getComputedStyle(up);
        if (style.overflowX === 'visible') continue;
        // Text kept for screen readers only sits in a box of a pixel on purpose.
        if (up.clientWidth <= 1) break;
        const edge = up.getBoundingClientRect();
        const left = edge.left + up.clientLeft;
        const right = left + up.clientWidth;
        if (box.left < left - 0.5 || box.right > right + 0.5) {
          if (style.textOverflow !== 'ellipsis') found.push(`text cut off: “${text.textContent.trim().slice(0, 40)}” in ${name(up)}`);
          break;
        }
      }
    }
    return found;
  }, root);
}

/** The boxes outside any dialog that can scroll now: behind an open dialog there must be none, or
 * WebKitGTK draws their scrollbars over the dialog. */
function scrollingBehindDialogs(): Promise<string[]> {
  return page.evaluate(() =>
    [...document.querySelectorAll('body *')]
      .filter((el) => !el.closest('[role="dialog"]'))
      .filter((el) => {
        const style = getComputedStyle(el);
        const scrolls = (overflow: string) => overflow === 'auto' || overflow === 'scroll';
        return (scrolls(style.overflowY) && el.scrollHeight > el.clientHeight + 1) || (scrolls(style.overflowX) && el.scrollWidth > el.clientWidth + 1);
      })
      .map((el) => `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}`),
  );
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

/** Something coming up whose words are longer than the map's side column is wide, one of them an
 * address that has no place to break. */
function longComingUp() {
  contentOf(app.service.world, SAMPLE_CORTELS.personal).comingUp = [
    {
      text: 'Send the signed contract to https://contracts.example.com/harbour-office/launch-party/final-signed-version',
      dueAt: new Date(Date.now() + 86_400_000).toISOString(),
      dueLabel: 'Tomorrow',
      project: null,
      memoryId: null,
    },
  ];
}

/** Where to pick up and two things coming up, so home has its side column beside the main one. */
function homeSideColumn() {
  const content = contentOf(app.service.world, SAMPLE_CORTELS.personal);
  const due = new Date(Date.now() + 86_400_000).toISOString();
  content.pickUp = [
    {
      id: '00000000-0000-4000-8000-000000006001',
      app: 'drive',
      sourceLabel: 'Google Drive · Q3 forecast',
      title: 'Q3 forecast',
      note: 'You were checking the harbour office’s numbers against last year’s',
      project: null,
      sourceId: null,
      at: new Date().toISOString(),
    },
  ];
  content.comingUp = [
    { text: 'Freeze the feature list', dueAt: due, dueLabel: 'Tomorrow', project: null, memoryId: null },
    { text: 'Send the launch party’s guest list to the harbour office', dueAt: due, dueLabel: 'Tomorrow', project: null, memoryId: null },
  ];
}

/** Twelve projects more, so the pane beside the map is taller than the window. */
function manyProjects() {
  const content = contentOf(app.service.world, SAMPLE_CORTELS.personal);
  const [first] = content.projects;
  for (let at = 1; at <= 12; at += 1) {
    content.projects.push({ ...first!, id: `00000000-0000-4000-8000-0000000070${String(at).padStart(2, '0')}`, slug: `launch-${at}`, name: `Launch ${at}` });
  }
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

  test('the map’s side column beside the Ask panel wraps its rows or ends them in an ellipsis', async () => {
    await page.setViewportSize(size);
    longComingUp();
    await openSignedIn('#/map');
    const ask = page.getByRole('button', { name: 'Ask or save' });
    if ((await ask.getAttribute('aria-pressed')) !== 'true') await ask.click();
    await page.getByRole('complementary', { name: 'Ask or save' }).waitFor();
    await page.locator('.map-side').getByText('Send the signed contract').waitFor();
    await screenshot(`map-beside-ask-${size.width}`);
    await eventually(() => faultsIn('.workspace')).toEqual([]);
  });

  test('the chat-first shell’s Cortel panel wraps its side column’s rows or ends them in an ellipsis', async () => {
    await page.setViewportSize(size);
    longComingUp();
    await openChatShell();
    const sidebar = page.getByRole('navigation', { name: 'Sidebar' });
    await sidebar.getByRole('button', { name: 'Cortel', exact: true }).first().click();
    await page.locator('.map-side').getByText('Send the signed contract').waitFor();
    await screenshot(`chat-shell-cortel-${size.width}`);
    await eventually(() => faultsIn('.cs-frame')).toEqual([]);
  });

  test('home beside the Ask panel neither scrolls sideways nor cuts a line off', async () => {
    await page.setViewportSize(size);
    homeSideColumn();
    await openSignedIn('#/home');
    const ask = page.getByRole('button', { name: 'Ask or save' });
    if ((await ask.getAttribute('aria-pressed')) !== 'true') await ask.click();
    await page.getByRole('complementary', { name: 'Ask or save' }).waitFor();
    await page.locator('.home-side').waitFor();
    await screenshot(`home-beside-ask-${size.width}`);
    await eventually(() => faultsIn('.workspace')).toEqual([]);
  });

  test('home beside the map neither scrolls sideways nor cuts a line off', async () => {
    await page.setViewportSize(size);
    homeSideColumn();
    await steer('settings', { flags: { cortel_combined_view: true } }, 'PATCH');
    await openSignedIn('#/home');
    await page.locator('.pane-list').waitFor();
    await screenshot(`home-beside-map-${size.width}`);
    await eventually(() => faultsIn('.workspace')).toEqual([]);
  });

  test.each([
    { layout: 'home beside the Ask panel', combined: false, scroller: 'main.main' },
    { layout: 'home beside the map', combined: true, scroller: 'div.pane' },
  ])('over $layout, the settings dialog has nothing scrolling behind it, and each box keeps its place', async ({ combined, scroller }) => {
    await page.setViewportSize(size);
    homeSideColumn();
    manyProjects();
    if (combined) await steer('settings', { flags: { cortel_combined_view: true } }, 'PATCH');
    await openSignedIn('#/home');
    const ask = page.getByRole('button', { name: 'Ask or save' });
    if ((await ask.getAttribute('aria-pressed')) !== 'true') await ask.click();
    const column = page.locator(scroller);
    await column.evaluate((el) => el.scrollTo(0, 120));
    await eventually(() => column.evaluate((el) => el.scrollTop)).toBe(120);
    expect(await scrollingBehindDialogs()).toContain(scroller);

    await page.getByRole('link', { name: 'Settings' }).click();
    await page.getByRole('dialog', { name: 'Settings' }).waitFor();
    await eventually(() => scrollingBehindDialogs()).toEqual([]);
    expect(await column.evaluate((el) => el.scrollTop)).toBe(120);

    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Settings' }).waitFor({ state: 'detached' });
    await eventually(() => scrollingBehindDialogs()).toContain(scroller);
    expect(await column.evaluate((el) => el.scrollTop)).toBe(120);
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
