// The LinkedIn profile PDF dropped onto its field in Debian's Chromium: exactly 5 MB is taken and
// sent once the links are read; one byte more is refused and nothing reaches the service.
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, expect, test } from 'vitest';
import { type FakeService, startFakeService } from '../../../tests/fake-service/service';
import type { RecordedRequest } from '../../../tests/fake-service/world';
import { inspectJson } from '../fake-service/talk';
import { eventually } from './app-page';
import { type FixtureSite, closeAll, launchChromium, serveFixture } from './harness';

let service: FakeService;
let site: FixtureSite;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  service = await startFakeService({ log: () => {} });
  site = await serveFixture('links.html');
  browser = await launchChromium();
});
afterAll(() => closeAll(browser, site, service));
afterEach(() => page?.close());

beforeEach(async () => {
  await inspectJson(service.apiUrl, 'reset', { method: 'POST', body: '{}' });
  const { token } = await inspectJson<{ token: string }>(service.apiUrl, 'sessions', { method: 'POST', body: JSON.stringify({ email: 'maya@example.com' }) });
  page = await browser.newPage();
  await page.goto(`${site.url}?api=${encodeURIComponent(`${service.apiUrl}/`)}&token=${encodeURIComponent(token)}`);
  await page.getByRole('heading', { name: 'Where can we find you?' }).waitFor();
});

const requests = async (route: string) =>
  (await inspectJson<{ requests: RecordedRequest[] }>(service.apiUrl, 'requests')).requests.filter((request) => request.route === route);

/** Drops a PDF of `size` bytes onto the LinkedIn row's field, as a file manager would. */
async function dropPdf(size: number) {
  const dropped = await page.evaluateHandle((bytes) => {
    const content = new Uint8Array(bytes);
    content.set(new TextEncoder().encode('%PDF-1.4\n'));
    const transfer = new DataTransfer();
    transfer.items.add(new File([content], 'profile.pdf', { type: 'application/pdf' }));
    return transfer;
  }, size);
  await page.dispatchEvent('[data-testid=pdf-drop]', 'dragover', { dataTransfer: dropped });
  await page.dispatchEvent('[data-testid=pdf-drop]', 'drop', { dataTransfer: dropped });
}

const continueButton = () => page.getByRole('button', { name: 'Continue' });

test('a dropped PDF of exactly 5242880 bytes is taken and sent once the links are read', async () => {
  await dropPdf(5242880);
  await page.getByText('profile.pdf').waitFor();
  expect(await page.getByRole('alert').count()).toBe(0);
  await continueButton().click();
  await eventually(async () => (await requests('addOnboardingLinkedInPdf')).map((request) => request.body)).toEqual([
    { bytes: 5242880, contentType: 'application/pdf' },
  ]);
  expect((await requests('startOnboardingLinks')).map((request) => request.body)).toEqual([{ links: [] }]);
});

test('a dropped PDF one byte over 5 MB is refused and nothing is sent', async () => {
  await dropPdf(5242881);
  await page.getByRole('alert').getByText('That PDF is over 5 MB. Save the profile again, or leave it out.').waitFor();
  expect(await continueButton().isDisabled()).toBe(true);
  expect(await page.getByText('profile.pdf').count()).toBe(0);
  expect([...(await requests('startOnboardingLinks')), ...(await requests('addOnboardingLinkedInPdf'))]).toEqual([]);
});
