// The LinkedIn profile PDF dropped onto its field in the onboarding's links step, in the page as
// the app ships it: exactly 5 MB is taken and sent once the links are read; one byte more is
// refused and nothing reaches the service.
import { expect, test } from 'vitest';
import { eventually, useAppPage } from './app-page';

const { page, requests, open, tokenFor } = useAppPage('onboarding-links');

/** Opens the onboarding's links step signed in as Maya. */
async function openLinks(): Promise<void> {
  const token = await tokenFor('maya@example.com');
  await open();
  await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
  await open('?onboarding=1&step=links');
  await page.getByRole('heading', { name: 'Where can we find you?' }).waitFor();
}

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
  await openLinks();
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
  await openLinks();
  await dropPdf(5242881);
  await page.getByRole('alert').getByText('That PDF is over 5 MB. Save the profile again, or leave it out.').waitFor();
  expect(await continueButton().isDisabled()).toBe(true);
  expect(await page.getByText('profile.pdf').count()).toBe(0);
  expect([...(await requests('startOnboardingLinks')), ...(await requests('addOnboardingLinkedInPdf'))]).toEqual([]);
});
