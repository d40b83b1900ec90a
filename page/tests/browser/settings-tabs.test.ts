// The settings tabs over the loopback service, in Debian's Chromium: saving automatically, the
// about page, deleting by time and all chats, a company's people, sign-in and change history,
// and early access.
import { readFile } from 'node:fs/promises';
import { parse } from 'csv-parse/sync';
import { describe, expect, test } from 'vitest';
import { eventually, useAppPage } from './app-page';
import { send } from '../fake-service/talk';

const app = useAppPage('settings-tabs');
const { page, steer, requests, open, tokenFor, screenshot } = app;

/** Opens the window signed in as a sample person acting in one of the sample cortels. */
async function openAs(hash: string, { email = 'maya@example.com', cortel = 'personal' } = {}): Promise<string> {
  const { token } = (await steer('sessions', { email, cortel })) as { token: string };
  await open();
  await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
  await open(hash);
  await page.locator('.settings-tab').waitFor();
  return token;
}

const toast = (text: string) => page.locator('.qv-toast', { hasText: text });

describe('saved automatically', () => {
  test('a source turned on during a pause shows Paused at once, and a failure puts it back', async () => {
    const token = await tokenFor('maya@example.com');
    await send(app.service.apiUrl, 'registerCaptureSource', { token, body: { kind: 'extension_site', key: 'news.example.com', label: 'news.example.com' } });
    await send(app.service.apiUrl, 'pauseCapture', { token, body: { untilResumed: true } });
    await steer('script', { route: 'setCaptureSource', status: 500, body: { error: 'oops', message: 'Oops' }, delayMs: 1500 });
    await openAs('#/settings/automatic');
    const row = page.locator('[data-source="news.example.com"]');
    await expect.poll(() => row.locator('[data-mark]').textContent()).toBe('Off');
    await row.getByRole('switch', { name: 'news.example.com' }).click();
    expect(await row.locator('[data-mark]').textContent()).toBe('Paused');
    await toast('That did not work. Try again.').waitFor();
    expect(await row.locator('[data-mark]').textContent()).toBe('Off');
    expect(await page.getByText('Paused until you resume').isVisible()).toBe(true);
  });
});

describe('about', () => {
  test('Done saves every section once with its citation marks; a failed save shows no "Saved"', async () => {
    await openAs('#/settings/about');
    await page.getByRole('button', { name: 'Edit' }).click();
    const first = page.getByRole('textbox', { name: 'How I work' });
    expect(await first.inputValue()).toContain('[1]');
    await first.fill('I plan on Mondays [1] and on Fridays.');
    await page.getByRole('button', { name: 'Done' }).click();
    await toast('Saved. Your AI tools see the new version now.').waitFor();
    const saves = await requests('updateBookSection');
    expect(saves.map((save) => (save.body as { body: string }).body)).toEqual([
      'I plan on Mondays [1] and on Fridays.',
      'Tomás leads the design reviews. [3]',
    ]);
    expect(await page.locator('[data-section="work"]').textContent()).not.toContain('[1]');

    await steer('script', { route: 'updateBookSection', status: 500, body: { error: 'oops', message: 'The book is busy.' } });
    await page.getByRole('button', { name: 'Edit' }).click();
    await page.getByRole('button', { name: 'Done' }).click();
    await toast('The book is busy.').waitFor();
    expect(await page.getByRole('button', { name: 'Done' }).isVisible()).toBe(true);
    expect(await toast('Saved. Your AI tools see the new version now.').count()).toBeLessThanOrEqual(1);
  });
});

describe('delete by time', () => {
  const status = () => page.locator('[data-part="count"]').textContent();
  const deleteButton = () => page.locator('[data-part="delete-by-time"]').getByRole('button', { name: 'Delete…' });

  test.each([
    ['a start after its end', 'A range', '2026-03-03T09:00', '2026-03-02T09:00', 'The start is after the end.'],
    ['a range without an end', 'A range', '2026-03-01T09:00', '', 'Choose when the range ends. Leave the start empty to go back to the beginning.'],
    ['nothing found', 'Last hour', '', '', 'Nothing was saved in this window.'],
  ])('%s keeps Delete… off', async (_case, choice, from, to, sentence) => {
    await openAs('#/settings/areas');
    await page.getByRole('radio', { name: choice }).check();
    if (from) await page.getByLabel('From').fill(from);
    if (to) await page.getByLabel('To', { exact: true }).fill(to);
    await eventually(status).toBe(sentence);
    expect(await deleteButton().isDisabled()).toBe(true);
  });

  test('a range without a start counts back to the beginning, sending no start', async () => {
    await openAs('#/settings/areas');
    await page.getByRole('radio', { name: 'A range' }).check();
    await page.getByLabel('To', { exact: true }).fill('2099-01-01T09:00');
    await eventually(status).toMatch(/^Saved in this window: /);
    const last = (await requests('previewDelete')).at(-1)!.body as Record<string, unknown>;
    expect(last.window).toBe('range');
    expect('from' in last).toBe(false);
  });

  test('the phrase must match; a 409 counts again and clears it; Everything deletes without a start', async () => {
    await openAs('#/settings/areas');
    await page.getByRole('radio', { name: 'Everything' }).check();
    await eventually(status).toMatch(/^Saved in this window: /);
    await deleteButton().click();
    const dialog = page.getByRole('dialog', { name: 'Delete everything Quillon saved?' });
    const field = dialog.getByRole('textbox');
    const confirm = dialog.getByRole('button', { name: 'Delete' });
    const phrase = ((await dialog.locator('label').textContent()) ?? '').replace(/^Type “|” to confirm$/g, '');
    await field.fill(phrase.toUpperCase());
    expect(await confirm.isDisabled()).toBe(true);

    const counted = (await requests('previewDelete')).length;
    await steer('script', { route: 'deleteWindow', status: 409, body: { error: 'confirm_changed', message: 'What this window holds changed.' } });
    await field.fill(phrase);
    await confirm.click();
    await dialog.getByText('What this window holds changed.').waitFor();
    expect(await field.inputValue()).toBe('');
    await eventually(async () => (await requests('previewDelete')).length).toBeGreaterThan(counted);

    await field.fill(phrase);
    await confirm.click();
    await toast('Deleted').first().waitFor();
    const deletes = await requests('deleteWindow');
    const body = deletes.at(-1)!.body as Record<string, unknown>;
    expect(body).toMatchObject({ window: 'range', confirm: phrase });
    expect('from' in body).toBe(false);
  });
});

describe('company', () => {
  test('invites go one by one: capitals and repeats make one, a word, 409 and 422 each say why', async () => {
    await steer('script', { route: 'inviteMember', status: 200, times: 1 });
    await steer('script', { route: 'inviteMember', status: 409, body: { error: 'already_member', message: 'Already a member.' } });
    await steer('script', { route: 'inviteMember', status: 422, body: { error: 'invalid_email', message: 'No.' } });
    await openAs('#/settings/company/members', { cortel: 'company' });
    await page.getByRole('button', { name: 'Invite', exact: true }).click();
    const sheet = page.getByRole('dialog', { name: 'Invite people' });
    await sheet.getByLabel('Emails').fill('A@x.com, a@x.com; word\ntaken@example.com, bad@example.com');
    await sheet.getByRole('button', { name: 'Send 4 invites' }).click();
    await sheet.locator('.settings-results li').nth(3).waitFor();
    expect(await sheet.locator('[data-slot="dialog-footer"]').getByRole('button').allTextContents()).toEqual(['Close']);
    const lines = await sheet.locator('.settings-results li').allTextContents();
    expect(lines).toEqual([
      'a@x.com: Invited',
      'word: Not a valid email',
      'taken@example.com: Already a member',
      'bad@example.com: Not a valid email',
    ]);
    expect(await sheet.getByLabel('Emails').inputValue()).toBe('word\ntaken@example.com\nbad@example.com');
    const sent = await requests('inviteMember');
    expect(sent.map((request) => (request.body as { email: string }).email)).toEqual(['a@x.com', 'taken@example.com', 'bad@example.com']);
    await screenshot('invites');
  });

  test('an admin who is no owner sees the owner’s role as text and cannot remove the owner', async () => {
    await steer('membership', { email: 'tomas@example.com', cortel: 'company', role: 'owner' });
    await openAs('#/settings/company/members', { cortel: 'company' });
    const owner = page.locator('[data-member="tomas@example.com"]');
    await owner.waitFor();
    expect(await owner.locator('[data-part="role"]').textContent()).toBe('Owner');
    expect(await owner.getByRole('combobox').count()).toBe(0);
    expect(await owner.getByRole('button', { name: 'Remove' }).count()).toBe(0);
    const self = page.locator('[data-member="maya@example.com"]');
    expect(await self.getByRole('button', { name: 'Remove' }).count()).toBe(0);
  });

  test('switching SAML on with an identity-provider portal opens the portal instead of saying Saved', async () => {
    await openAs('#/settings/company/signin', { cortel: 'company' });
    const popup = page.waitForEvent('popup');
    await page.getByRole('switch', { name: 'SAML single sign-on' }).click();
    const portal = await popup;
    expect(portal.url()).toBe(`${app.service.apiUrl}/dev/identity-portal`);
    await portal.close();
    expect(await toast('Saved').count()).toBe(0);
    await page.getByText('Setting up in your identity provider.').waitFor();
  });

  test('the change history downloads as a CSV a spreadsheet reads back safely', async () => {
    const at = '2026-03-02T10:00:00.000Z';
    const person = { id: '00000000-0000-4000-8000-000000000001', name: 'Maya Lindqvist', short: 'Maya', initials: 'ML', color: '#e8642c' };
    const actions = ['=SUM(A1)', 'a,b', 'say "hi"', 'one\ntwo'];
    await steer('content', { cortel: 'company', set: { history: actions.map((action) => ({ at, person, action, category: 'people' })) } });
    await openAs('#/settings/company/history', { cortel: 'company' });
    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Download latest 200' }).click();
    const file = await download;
    expect(file.suggestedFilename()).toBe('change_history.csv');
    await toast('Downloaded change_history.csv').waitFor();
    const text = await readFile((await file.path())!, 'utf8');
    expect(text.split('\r\n')[0]).toBe('When,Who,What,Kind');
    expect(text.replaceAll('\r\n', '').includes('\n')).toBe(true);
    const rows = parse(text, { record_delimiter: '\r\n' }) as string[][];
    expect(rows).toEqual([
      ['When', 'Who', 'What', 'Kind'],
      [at, 'Maya Lindqvist', "'=SUM(A1)", 'people'],
      [at, 'Maya Lindqvist', 'a,b', 'people'],
      [at, 'Maya Lindqvist', 'say "hi"', 'people'],
      [at, 'Maya Lindqvist', 'one\ntwo', 'people'],
    ]);
  });
});

describe('early access', () => {
  test('120 requests page 50 at a time: Newer is off on the first page, Older on the last', async () => {
    await steer('early-access', { count: 120, admins: ['maya@example.com'] });
    await openAs('#/settings/early-access');
    const span = page.getByText(/ of 120$/);
    const newer = page.getByRole('button', { name: 'Newer' });
    const older = page.getByRole('button', { name: 'Older' });
    await eventually(() => span.textContent()).toBe('1–50 of 120');
    expect([await newer.isDisabled(), await older.isDisabled()]).toEqual([true, false]);
    await older.click();
    await eventually(() => span.textContent()).toBe('51–100 of 120');
    await older.click();
    await eventually(() => span.textContent()).toBe('101–120 of 120');
    expect([await newer.isDisabled(), await older.isDisabled()]).toEqual([false, true]);
    expect((await requests('listEarlyAccess')).map((request) => request.query.offset)).toEqual(['0', '50', '100']);
  });
});
