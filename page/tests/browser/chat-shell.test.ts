// The chat-first shell in Debian's Chromium (the built page, the fake bridge, the loopback
// service): which shell shows, the rail on a narrow window, kept chats listed, searched, renamed,
// deleted and opened, a project's settings and view, and the panel's tabs by keyboard.
import { describe, expect, test } from 'vitest';
import { type KeptChat, sampleAnswer, SAMPLE_CORTELS } from '../../../tests/fake-service/fixtures';
import { contentOf } from '../../../tests/fake-service/world';
import { eventually, useAppPage } from './app-page';

const app = useAppPage('chat-shell');
const { page, steer, requests, emit, open, openSignedIn, tokenFor, screenshot } = app;

const chatId = (n: number) => `00000000-0000-4000-8000-${String(5000 + n).padStart(12, '0')}`;

function personal() {
  return contentOf(app.service.world, SAMPLE_CORTELS.personal);
}

/** A kept chat of `turns` answered questions; the turns named in `broken` have neither an
 * answer nor a withheld mark. */
function keptChat(n: number, title: string, { turns = 1, broken = [] as number[], project = false } = {}): KeptChat {
  const content = personal();
  const at = new Date().toISOString();
  const launch = content.projects[0]!;
  return {
    conversation: {
      id: chatId(n),
      title,
      project: project ? { id: launch.id, slug: launch.slug, name: launch.name } : null,
      messageCount: turns,
      createdAt: at,
      updatedAt: at,
    },
    messages: Array.from({ length: turns }, (_, turn) => ({
      id: chatId(1000 * n + turn + 1),
      question: `Question ${turn + 1} of ${title}`,
      answer: broken.includes(turn) ? null : { ...sampleAnswer(`Question ${turn + 1}`, `Answer ${turn + 1} of ${title}.`, content, new Date()), conversationId: chatId(n) },
      withheld: false,
      withheldBecause: null,
      at,
    })),
  };
}

/** Opens the window signed in as Maya with the chat-first shell, which shows the cortel's name
 * only in its full sidebar. */
async function openChatShell(hash = ''): Promise<void> {
  await steer('settings', { flags: { chat_shell: true } }, 'PATCH');
  const token = await tokenFor('maya@example.com');
  await open();
  await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
  await open(hash);
  await page.locator('.cs-frame[data-view="Chat"]').waitFor();
}

const sidebar = () => page.getByRole('navigation', { name: 'Sidebar' });
const toasts = () => page.locator('[data-sonner-toast]').allTextContents();

describe('which shell', () => {
  test('without the flag the classic shell shows', async () => {
    await openSignedIn('#/home');
    await page.locator('#view [data-view]').waitFor();
    expect(await page.locator('.cs-frame').count()).toBe(0);
  });

  test('with the flag the chat shows, and a ready update is offered in it', async () => {
    await openChatShell();
    expect(await page.locator('#view').count()).toBe(0);
    await page.getByRole('heading', { name: 'New chat' }).waitFor();
    await emit('update-ready', { version: '1.5.0', notes: '## Fixes', asked: false, installed: true });
    await page.getByRole('dialog', { name: 'Quillon 1.5.0 is ready' }).waitFor();
    await screenshot('update');
  });

  test('a window 759 pixels wide shows only the rail, whose Projects button lists the projects; at 760 the sidebar is back', async () => {
    await page.setViewportSize({ width: 759, height: 800 });
    try {
      await openChatShell();
      await page.locator('.cs-frame[data-sidebar="rail"]').waitFor();
      expect(await page.getByRole('button', { name: 'Open sidebar' }).count()).toBe(0);
      await page.getByRole('button', { name: 'Projects' }).click();
      await page.getByRole('menuitem', { name: 'Spring launch' }).waitFor();
      await screenshot('rail');
      await page.keyboard.press('Escape');
      await page.setViewportSize({ width: 760, height: 800 });
      await page.locator('.cs-frame[data-sidebar="open"]').waitFor();
      await sidebar().getByRole('button', { name: 'Close sidebar' }).waitFor();
    } finally {
      await page.setViewportSize({ width: 1280, height: 800 });
    }
  });

  test('a space of 700 pixels beside the sidebar shows the panel over the chat, with "Chat" instead of "Full screen"', async () => {
    await page.setViewportSize({ width: 980, height: 800 });
    try {
      await openChatShell('#/check');
      const frame = page.locator('.cs-frame');
      await eventually(() => frame.getAttribute('data-panel')).toBe('full');
      await page.getByRole('button', { name: 'Chat', exact: true }).click();
      await eventually(() => frame.getAttribute('data-panel')).toBe('closed');
      expect(await page.getByRole('button', { name: 'Full screen' }).count()).toBe(0);
    } finally {
      await page.setViewportSize({ width: 1280, height: 800 });
    }
  });
});

describe('kept chats', () => {
  test('All chats asks 250 ms after the last keystroke, and says when only the latest 200 are shown', async () => {
    personal().conversations = Array.from({ length: 205 }, (_, n) => keptChat(n + 1, `Chat ${n + 1}`));
    await page.clock.install();
    await openChatShell();
    await sidebar().getByRole('button', { name: 'All chats' }).click();
    await page.getByText('Showing your latest 200 chats. Search to find an older one.').waitFor();
    await screenshot('all-chats');

    await page.clock.pauseAt(Date.now() + 60_000);
    try {
      await page.getByRole('searchbox', { name: 'Search your chats' }).fill('  Chat 17 ');
      const searched = async () => (await requests('listConversations')).filter((request) => request.query.q !== undefined).map((request) => request.query.q);
      await page.clock.runFor(249);
      expect(await searched()).toEqual([]);
      await page.clock.runFor(1);
      await eventually(searched).toEqual(['Chat 17']);
    } finally {
      await page.clock.resume();
    }
    await eventually(() => page.locator('.cs-chat-title').count()).toBe(11);
    expect(await page.getByText(/Showing your latest/).count()).toBe(0);
  });

  test('rename and delete: done, refused, and gone', async () => {
    personal().conversations = [keptChat(1, 'Launch plan'), keptChat(2, 'Pricing'), keptChat(3, 'Reviews')];
    await openChatShell();
    await sidebar().getByRole('button', { name: 'All chats' }).click();
    const rowMenu = (title: string) => page.locator('.cs-page').getByRole('button', { name: `More for ${title}` });

    await rowMenu('Launch plan').click();
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    const rename = page.getByRole('dialog', { name: 'Rename chat' });
    await rename.getByRole('textbox', { name: 'Name' }).fill('Spring plan');
    await rename.getByRole('button', { name: 'Save' }).click();
    await rename.waitFor({ state: 'detached' });
    await page.locator('.cs-page').getByText('Spring plan').waitFor();

    await steer('script', { route: 'renameConversation', status: 403, body: { error: 'forbidden', message: 'Only the chat’s owner can rename it.' }, times: 1 });
    await rowMenu('Pricing').click();
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    await rename.getByRole('textbox', { name: 'Name' }).fill('Prices');
    await rename.getByRole('button', { name: 'Save' }).click();
    await rename.getByRole('alert').filter({ hasText: 'Only the chat’s owner can rename it.' }).waitFor();
    await steer('script', { route: 'renameConversation', status: 404, body: { error: 'not_found', message: 'That chat isn’t here.' }, times: 1 });
    await rename.getByRole('button', { name: 'Save' }).click();
    await rename.waitFor({ state: 'detached' });
    await eventually(toasts).toContain('This chat was deleted.');

    await steer('script', { route: 'deleteConversation', status: 500, body: { error: 'oops', message: 'The chat could not be deleted just now.' }, times: 1 });
    await rowMenu('Reviews').click();
    await page.getByRole('menuitem', { name: 'Delete' }).click();
    const remove = page.getByRole('alertdialog', { name: 'Delete “Reviews”?' });
    await remove.getByRole('button', { name: 'Delete' }).click();
    await remove.getByRole('alert').filter({ hasText: 'The chat could not be deleted just now.' }).waitFor();
    await remove.getByRole('button', { name: 'Delete' }).click();
    await remove.waitFor({ state: 'detached' });
    await eventually(toasts).toContain('Chat deleted');
    await eventually(() => page.locator('.cs-page .cs-chat-title').allTextContents()).toEqual(['Spring plan', 'Pricing']);

    await steer('script', { route: 'deleteConversation', status: 404, body: { error: 'not_found', message: 'That chat isn’t here.' }, times: 1 });
    await rowMenu('Pricing').click();
    await page.getByRole('menuitem', { name: 'Delete' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
    await eventually(toasts).toContain('This chat was already deleted.');
  });

  test('a kept turn with neither answer nor withheld mark is left out; the rest of the chat shows', async () => {
    personal().conversations = [keptChat(1, 'Three turns', { turns: 3, broken: [1] })];
    await openChatShell();
    await sidebar().getByRole('button', { name: 'Three turns', exact: true }).click();
    await page.getByText('Answer 3 of Three turns.').waitFor();
    await page.getByText('Answer 1 of Three turns.').waitFor();
    expect(await page.getByText('Question 2 of Three turns').count()).toBe(0);
    expect(app.console.some((line) => line.includes('left out of the chat'))).toBe(true);
    expect(await page.title()).toBe('Three turns · Quillon');
    await screenshot('kept-chat');
  });

  test('a chat deleted elsewhere opens as deleted; "New chat" starts again', async () => {
    personal().conversations = [keptChat(1, 'Gone soon')];
    await openChatShell();
    await steer('script', { route: 'getConversation', status: 404, body: { error: 'not_found', message: 'That chat isn’t here.' }, times: 1 });
    await sidebar().getByRole('button', { name: 'Gone soon', exact: true }).click();
    await page.getByText('This chat was deleted').waitFor();
    await page.locator('.cs-middle').getByRole('button', { name: 'New chat' }).click();
    await page.getByRole('heading', { name: 'New chat' }).waitFor();
  });

  test('"#/search?q=" asks in the current chat and leaves the address without a fragment', async () => {
    await openChatShell('#/search?q=When%20does%20the%20list%20freeze%3F');
    await page.getByText('Here is what your cortel holds about “When does the list freeze?”.').waitFor();
    expect(new URL(page.url()).hash).toBe('');
    const [asked] = await requests('ask');
    expect(asked?.body).toMatchObject({ question: 'When does the list freeze?', startConversation: { projectId: null } });
    await eventually(async () => personal().conversations.length).toBe(1);
  });
});

describe('projects and the panel', () => {
  test('a project whose area the user may not change shows its settings read-only with "Done"', async () => {
    const content = personal();
    content.projects = content.projects.map((project) => ({ ...project, canChange: false }));
    await openChatShell();
    await sidebar().getByRole('button', { name: 'More for Spring launch' }).click();
    await page.getByRole('menuitem', { name: 'Project settings' }).click();
    const dialog = page.getByRole('dialog', { name: 'Project settings' });
    await dialog.getByText('Only people who can change Work can change these settings.').waitFor();
    expect(await dialog.getByRole('textbox', { name: 'Instructions for this project' }).getAttribute('readonly')).not.toBeNull();
    expect(await dialog.getByRole('button', { name: 'Save' }).count()).toBe(0);
    await screenshot('project-settings-read-only');
    await dialog.getByRole('button', { name: 'Done' }).click();
    await dialog.waitFor({ state: 'detached' });
  });

  test('project settings save the mark, the instructions and what Ask uses', async () => {
    await openChatShell();
    await sidebar().getByRole('button', { name: 'More for Spring launch' }).click();
    await page.getByRole('menuitem', { name: 'Project settings' }).click();
    const dialog = page.getByRole('dialog', { name: 'Project settings' });
    const save = dialog.getByRole('button', { name: 'Save' });
    expect(await save.isDisabled()).toBe(true);
    await dialog.getByRole('radio', { name: 'Book' }).click();
    await dialog.getByRole('textbox', { name: 'Instructions for this project' }).fill('  Write for the board.  ');
    await dialog.getByText('24 of 2,000 characters.', { exact: false }).waitFor();
    await dialog.getByRole('radio', { name: 'Everything' }).check();
    await save.click();
    await dialog.waitFor({ state: 'detached' });
    const [sent] = await requests('updateProjectSettings');
    expect(sent?.body).toEqual({ markKind: 'icon', markIcon: 'book', instructions: 'Write for the board.', uses: 'everything' });
  });

  test('the project view from fixtures: a cluster and a tab for the decisions and for their sources', async () => {
    const content = personal();
    const launch = content.projects[0]!;
    const ref = { id: launch.id, slug: launch.slug, name: launch.name };
    content.memories = content.memories.map((memory, n) => (n < 3 ? { ...memory, kind: 'decision', project: ref } : { ...memory, project: null }));
    content.review = [];
    await openChatShell(`#/project/${launch.id}`);
    const view = page.locator('.cs-project');
    await view.getByRole('heading', { name: 'Spring launch' }).waitFor();
    expect(await view.locator('.cs-sky-cluster').evaluateAll((all) => all.map((cluster) => cluster.getAttribute('aria-label')))).toEqual([
      'Decisions: 3',
      'Sources: 3',
    ]);
    expect(await view.getByRole('tab').allTextContents()).toEqual(['Overview', 'Decisions3', 'Sources3']);
    await view.getByText('Lately').waitFor();
    await view.getByRole('tab', { name: /Decisions/ }).click();
    expect(await view.locator('.cs-pv-section li').count()).toBe(3);
    const focused = () => page.evaluate(() => document.activeElement?.textContent);
    await page.keyboard.press('ArrowRight');
    await eventually(focused).toBe('Sources3');
    await page.keyboard.press('ArrowRight');
    await eventually(focused).toBe('Overview');
    expect(await view.getByRole('tab', { selected: true }).textContent()).toBe('Overview');
    await view.getByRole('tab', { name: /Decisions/ }).click();
    await screenshot('project-view');
    await view.getByRole('button', { name: 'Open the full project page' }).click();
    await page.getByRole('tab', { name: 'Spring launch · full page' }).waitFor();
  });

  test('tabs move with the arrow keys, wrapping round, and Delete closes one; the last one closed closes the panel', async () => {
    await openChatShell();
    await sidebar().getByRole('button', { name: 'To check' }).click();
    await sidebar().getByRole('button', { name: 'Meetings' }).click();
    await sidebar().getByRole('button', { name: 'Your apps' }).click();
    const tabs = page.getByRole('tablist', { name: 'Open pages' }).getByRole('tab');
    await eventually(() => tabs.allTextContents()).toEqual(['To check', 'Meetings', 'Your apps']);
    const selected = () => page.getByRole('tablist', { name: 'Open pages' }).locator('[aria-selected="true"]').textContent();
    await tabs.nth(2).focus();
    await page.keyboard.press('ArrowRight');
    await eventually(selected).toBe('To check');
    await page.keyboard.press('ArrowLeft');
    await eventually(selected).toBe('Your apps');
    await page.keyboard.press('Delete');
    await eventually(() => tabs.allTextContents()).toEqual(['To check', 'Meetings']);
    await eventually(() => page.evaluate(() => document.activeElement?.textContent)).toBe('Meetings');
    await page.getByRole('button', { name: 'Page menu' }).click();
    expect(await page.getByRole('menuitem', { name: 'Copy link' }).getAttribute('aria-disabled')).toBe('true');
    await page.getByText('This page has no link of its own yet').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Close Meetings' }).click();
    await page.locator('.cs-panel-title').filter({ hasText: 'To check' }).waitFor();
    await page.getByRole('button', { name: 'Close', exact: true }).click();
    await eventually(() => page.locator('.cs-frame').getAttribute('data-panel')).toBe('closed');
  });
});
