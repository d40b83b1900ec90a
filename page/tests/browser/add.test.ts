// Bringing things in from the add sheet and by dropping them on the page, in the built page over
// the loopback service: chosen files with a project, a bookmarks file and its pages, a link and
// files dropped on the page, and drops the veil leaves alone.
import { describe, expect, test } from 'vitest';
import { eventually, useAppPage } from './app-page';

const { page, steer, requests, openSignedIn, screenshot, emit, bridgeCalls } = useAppPage('add');

const sheet = () => page.getByRole('dialog', { name: 'Add to your cortel' });
const log = () => page.getByRole('log', { name: 'Chat' });

async function openSheet(): Promise<void> {
  await page.getByRole('button', { name: 'Add files or links' }).click();
  await sheet().waitFor();
}

/** A drag from outside the window, carried by a synthesised data transfer: enter, then drop. */
async function dropOnPage(what: { files?: { name: string; text: string }[]; uriList?: string; text?: string }, drop = true): Promise<boolean> {
  return page.evaluate(
    ({ files, uriList, text, drop }) => {
      const data = new DataTransfer();
      for (const file of files ?? []) data.items.add(new File([file.text], file.name, { type: 'text/plain' }));
      if (uriList) data.setData('text/uri-list', uriList);
      if (text) data.setData('text/plain', text);
      const target = document.querySelector('#view') ?? document.body;
      target.dispatchEvent(new DragEvent('dragenter', { dataTransfer: data, bubbles: true, cancelable: true }));
      target.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
      if (!drop) return true;
      return target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    },
    { ...what, drop },
  );
}

describe('the add sheet', () => {
  test('chosen files are read with the project picked, and what they hold waits in To check', async () => {
    await openSignedIn('#/home');
    await openSheet();
    await screenshot('sheet');
    await sheet().locator('input[type=file][multiple]').setInputFiles([{ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('Lunch moves to noon.') }]);
    await sheet().getByText('notes.txt').waitFor();
    await screenshot('chosen');
    const project = sheet().getByRole('combobox', { name: 'Project' });
    const option = await project.locator('option').nth(1).getAttribute('value');
    await project.selectOption(option!);
    await sheet().getByRole('button', { name: 'Add 1 file' }).click();
    await eventually(() => sheet().isVisible()).toBe(false);
    await log().getByText('Read notes.txt').waitFor();
    await log().getByRole('button', { name: 'Keep all 1' }).waitFor();
    const [created] = await requests('createUpload');
    expect(created!.body).toMatchObject({ kind: 'file', fileName: 'notes.txt', projectId: option });
  });

  test('a bookmarks file is imported, and the pages of a chosen folder are read as well', async () => {
    await openSignedIn('#/home');
    await openSheet();
    await sheet().getByRole('tab', { name: 'Bookmarks and notes' }).click();
    await sheet().locator('.import-source').first().locator('input[type=file]').setInputFiles([{ name: 'bookmarks.html', mimeType: 'text/html', buffer: Buffer.from('<a href="https://example.com">x</a>') }]);
    await sheet().getByRole('link', { name: 'Open To check' }).waitFor();
    await sheet()
      .getByText('Also read the pages in some folders. Quillon reads up to 50 more pages from this file, and you have 20 pages kept today left. Each page read counts as one.')
      .waitFor();
    await sheet().getByLabel('Recipes · 5 bookmarks').check();
    await sheet().getByRole('button', { name: 'Read 5 pages' }).click();
    await sheet().getByText('Reading 5 pages. What Quillon finds in them waits in To check.').waitFor();
    await expect(sheet().getByLabel('Recipes · 5 bookmarks · 5 read').isDisabled()).resolves.toBe(true);
    expect((await requests('readImportPages'))[0]!.body).toEqual({ folders: ['Recipes'] });
    await screenshot('pages-chooser');
  });
});

/** Drops a generated file of `bytes` on the add sheet's drop zone, always with the same name and time. */
async function dropOnSheet(bytes: number): Promise<void> {
  await page.evaluate((size) => {
    const body = new Uint8Array(size).map((_, n) => n % 251);
    const data = new DataTransfer();
    data.items.add(new File([body], 'deck.pdf', { type: 'application/pdf', lastModified: 1_700_000_000_000 }));
    const zone = document.querySelector('.drop-zone')!;
    zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
    zone.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, bytes);
}

test('an upload cut off before the page closed carries on when the same file is dropped in the sheet again', async () => {
  const partSize = 64 * 1024;
  await openSignedIn('#/home');
  const drop = { kind: 'drop', part: 5 };
  await steer('storage/faults', { faults: [drop, drop] });
  await openSheet();
  await dropOnSheet(10 * partSize);
  await sheet().getByRole('button', { name: 'Add 1 file' }).click();
  await log().getByText('Couldn’t read deck.pdf').waitFor();
  await steer('storage/faults', undefined, 'DELETE');
  await steer('requests', undefined, 'DELETE');

  await page.reload();
  await page.getByText('deck.pdf didn’t finish uploading. Choose it again in Add to carry on.').waitFor();
  await openSheet();
  await sheet().getByText(/^Stopped at \d+% when the page closed\. Choose the file again to carry on\.$/).waitFor();
  await dropOnSheet(10 * partSize);
  await log().getByText('Read deck.pdf').waitFor();
  const stored = (await requests('completeUpload')).length;
  expect(stored).toBe(1);
  expect(await requests('createUpload')).toHaveLength(0);
});

describe('dropping on the page', () => {
  test('files dropped anywhere are read, and the veil says where they go', async () => {
    await openSignedIn('#/home');
    await dropOnPage({ files: [{ name: 'plan.txt', text: 'The plan.' }] }, false);
    await page.getByText('Drop to add to your cortel').waitFor();
    await screenshot('veil');
    await page.evaluate(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    await eventually(() => page.getByText('Drop to add to your cortel').count()).toBe(0);
    await dropOnPage({ files: [{ name: 'plan.txt', text: 'The plan.' }] });
    await log().getByText('Read plan.txt').waitFor();
  });

  test('a dropped link is read, its address list’s comments skipped', async () => {
    await openSignedIn('#/home');
    await dropOnPage({ uriList: '# dragged from the browser\nhttps://example.com/launch', text: 'Launch' });
    await log().getByText('Read example.com').waitFor();
    expect((await requests('addLink'))[0]!.body).toEqual({ url: 'https://example.com/launch' });
  });

  test('dropped text is saved as a note', async () => {
    await openSignedIn('#/home');
    await dropOnPage({ text: 'Ines wants the forecast in pounds' });
    await eventually(async () => (await requests('saveNote')).map((request) => request.body)).toEqual([{ text: 'Ines wants the forecast in pounds' }]);
  });

  test('with the add sheet open the veil stays away, and a file dropped beside the sheet neither opens in the window nor uploads', async () => {
    await openSignedIn('#/home');
    await openSheet();
    const before = page.url();
    const allowed = await dropOnPage({ files: [{ name: 'stray.txt', text: 'x' }] });
    expect(allowed).toBe(false);
    expect(await page.getByText('Drop to add to your cortel').count()).toBe(0);
    expect(page.url()).toBe(before);
    expect(await requests('createUpload')).toHaveLength(0);
  });
});

describe('files dropped from another program, which the desktop takes itself', () => {
  const plan = 'The venue is booked for Friday.\n';
  const drop = {
    files: [{ id: 4, name: 'plan.txt', size: plan.length, modifiedMs: 1_700_000_000_000, type: 'text/plain' }],
    refused: [
      { name: 'Photos', why: 'folder' },
      { name: 'gone.txt', why: 'unreadable' },
    ],
    x: 60,
    y: 400,
  };
  const holding = () =>
    page.evaluate(
      (base64) => Object.assign(window.fakeBridge.answers, { dropped_read: base64, dropped_release: null }),
      Buffer.from(plan).toString('base64'),
    );

  test('the veil shows while the drag is over the window, and the dropped file is read in and let go', async () => {
    await openSignedIn('#/home');
    await holding();
    await emit('file-drag', true);
    await page.getByText('Drop to add to your cortel').waitFor();
    await emit('file-drag', false);
    await eventually(() => page.getByText('Drop to add to your cortel').count()).toBe(0);
    await emit('file-drag', true);
    await emit('file-drag', false);
    await emit('files-dropped', drop);
    await log().getByText('Read plan.txt').waitFor();
    await page.getByText('A folder can’t be added this way. Open it and drop the files inside.').waitFor();
    await page.getByText('Quillon couldn’t read gone.txt, so it wasn’t added.').waitFor();
    const [created] = await requests('createUpload');
    expect(created!.body).toMatchObject({ kind: 'file', fileName: 'plan.txt', contentType: 'text/plain', bytes: plan.length });
    expect((await bridgeCalls('dropped_read')).map((call) => call.args)).toEqual([{ id: 4, offset: 0, length: plan.length }]);
    expect((await bridgeCalls('dropped_release')).map((call) => call.args)).toEqual([{ id: 4 }]);
  });

  test('with the add sheet open the veil stays away and a drop is let go unread', async () => {
    await openSignedIn('#/home');
    await holding();
    await openSheet();
    await emit('file-drag', true);
    await emit('file-drag', false);
    await emit('files-dropped', drop);
    await eventually(async () => (await bridgeCalls('dropped_release')).map((call) => call.args)).toEqual([{ id: 4 }]);
    expect(await page.getByText('Drop to add to your cortel').count()).toBe(0);
    expect(await bridgeCalls('dropped_read')).toEqual([]);
    expect(await requests('createUpload')).toHaveLength(0);
    await sheet().waitFor();
  });

  test('with the add sheet open a drop on its drop zone joins the chosen files', async () => {
    await openSignedIn('#/home');
    await holding();
    await openSheet();
    const zone = await sheet().locator('.drop-zone').boundingBox();
    await emit('files-dropped', { ...drop, x: Math.round(zone!.x + zone!.width / 2), y: Math.round(zone!.y + zone!.height / 2) });
    await sheet().getByRole('button', { name: 'Add 1 file' }).waitFor();
    await sheet().getByText('plan.txt').waitFor();
    expect((await bridgeCalls('dropped_release')).map((call) => call.args)).toEqual([{ id: 4 }]);
    expect(await requests('createUpload')).toHaveLength(0);
  });
});
