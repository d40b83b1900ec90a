// The links step and the review of what the links gave, over the loopback service: the rows'
// checks, starting the reading once per set of links, the PDF sent when the links are read, the
// strip, keeping, fixing and removing, "Not you?" and its undo, and the refusals each one tells.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { useLoopback } from '../../../../tests/unit/loopback';
import { LinksRig } from '../../../../tests/unit/links-rig';
import type { DeskPart } from '../desk-merge';
import type { FlowState, OnboardingStep } from '../flow';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const said = vi.hoisted(() => [] as { message: string; action?: { label: string; onClick: () => void } }[]);
vi.mock('../../../kit/toast', () => {
  const toast = Object.assign((message: string, options?: { action?: { label: string; onClick: () => void } }) => void said.push({ message, action: options?.action }), {
    success: (message: string) => void said.push({ message }),
    error: (message: string) => void said.push({ message }),
    dismiss: () => {},
  });
  return { toast, Toaster: () => null };
});

const loopback = useLoopback();
const WAIT = { timeout: 15_000 };
let desk: [string, DeskPart | null][] = [];

async function show(first: OnboardingStep, state?: Partial<FlowState>) {
  const client = await loopback.signedInClient();
  render(<LinksRig client={client} first={first} state={state} onDesk={(source, part) => void desk.push([source, part])} />);
  return client;
}

const stepNow = () => document.querySelector('main')?.getAttribute('data-step');
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, text: string) => fireEvent.change(field(label), { target: { value: text } });
const pdfOf = (size: number, type = 'application/pdf', start = '%PDF-1.4\n') => {
  const bytes = new Uint8Array(size);
  bytes.set(new TextEncoder().encode(start).subarray(0, size));
  return new File([bytes], 'profile.pdf', { type });
};
const choose = (file: File, at = 0) => {
  const input = document.querySelectorAll<HTMLInputElement>('input[type=file]')[at] as HTMLInputElement;
  fireEvent.change(input, { target: { files: [file] } });
};

interface Seen {
  jobs: { jobId: string; reading: { status: string }; kept: boolean }[];
  tracked: { name: string; props: Record<string, unknown> }[];
}
const seen = () => loopback.steer('onboarding', undefined, 'GET') as Promise<Seen>;
const routesCalled = async (route: string) => (await loopback.requests()).filter((request) => request.route === route);
const steer = (body: unknown) => loopback.steer('onboarding', body);

/** Links in, Continue, and the links job read to its end with the strip's button to the review. */
async function readLinks(links: [string, string][], button = 'See them') {
  await show('links');
  for (const [label, url] of links) type(label, url);
  fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
  await waitFor(() => expect(stepNow()).toBe('tool'), WAIT);
  await screen.findByRole('button', { name: button }, WAIT);
}

beforeEach(() => {
  desk = [];
  said.length = 0;
});
afterEach(cleanup);

describe('the links step', { timeout: 60_000 }, () => {
  test('links and a PDF start one reading, the PDF follows once the links are read, and the strip leads to the review', async () => {
    await show('links');
    expect(screen.getByRole('heading', { name: 'Where can we find you?' })).toBeTruthy();
    expect(field('Your website').placeholder).toBe('https://janedoe.com');
    type('Your website', 'janedoe.com');
    type('GitHub', 'https://gitlab.com/jane');
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.blur(field('GitHub'));
    expect(screen.getByRole('alert').textContent).toBe('That isn’t a GitHub profile. Enter your username, or an address like https://github.com/janedoe.');
    type('GitHub', 'github.com/janedoe');
    expect(screen.queryByRole('alert')).toBeNull();
    choose(pdfOf(2000));
    expect(screen.getByText('profile.pdf')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));

    await waitFor(() => expect(stepNow()).toBe('tool'), WAIT);
    await screen.findByText('Reading 2 links…', undefined, WAIT);
    const started = await routesCalled('startOnboardingLinks');
    expect(started.map((request) => request.body)).toEqual([
      { links: [{ kind: 'website', url: 'https://janedoe.com' }, { kind: 'github', url: 'https://github.com/janedoe' }] },
    ]);
    await screen.findByText(/^Picked up \d+ things$/, undefined, WAIT);
    const pdfs = await routesCalled('addOnboardingLinkedInPdf');
    expect(pdfs).toHaveLength(1);
    const after = await seen();
    expect(after.tracked.filter((event) => event.name === 'onboarding_links_entered')).toEqual([
      { name: 'onboarding_links_entered', props: { kinds: 'website,github', count: 2, pdf: true } },
    ]);
    await waitFor(async () => expect((await seen()).tracked.filter((event) => event.name === 'onboarding_links_read')).toHaveLength(1), WAIT);
    const read = (await seen()).tracked.find((event) => event.name === 'onboarding_links_read');
    expect(read?.props).toMatchObject({ status: 'ready', website: 1, github: 1, ok: 2 });
    expect(JSON.stringify(read)).not.toContain('janedoe');

    // The same links again take only the PDF; no second reading starts.
    fireEvent.click(screen.getByRole('button', { name: 'Back to the links' }));
    expect(field('Your website').value).toBe('janedoe.com');
    choose(pdfOf(3000));
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await waitFor(() => expect(stepNow()).toBe('tool'), WAIT);
    await waitFor(async () => expect(await routesCalled('addOnboardingLinkedInPdf')).toHaveLength(2), WAIT);
    expect(await routesCalled('startOnboardingLinks')).toHaveLength(1);

    fireEvent.click(await screen.findByRole('button', { name: 'See them' }, WAIT));
    expect(stepNow()).toBe('picked');
    expect(screen.getByRole('heading', { name: 'Here’s what we picked up' })).toBeTruthy();
  });

  test('the links job is read again 1.5 s apart while it reads and after a failed read, then no more', async () => {
    await loopback.steer('script', { route: 'getOnboardingLinks', status: 500, body: { error: 'down', message: 'Down.' }, times: 1 });
    await readLinks([['Your website', 'janedoe.com']]);
    const reads = await routesCalled('getOnboardingLinks');
    expect(reads).toHaveLength(3);
    const times = reads.map((request) => Date.parse(request.at));
    for (let i = 1; i < times.length; i++) expect((times[i] as number) - (times[i - 1] as number)).toBeGreaterThanOrEqual(1400);
    await new Promise((resolve) => setTimeout(resolve, 1600));
    expect(await routesCalled('getOnboardingLinks')).toHaveLength(3);
  });

  test('a file that is no PDF or over 5 MB is refused and nothing is sent', async () => {
    await show('links');
    const continueButton = () => screen.getByRole('button', { name: 'Continue' }) as HTMLButtonElement;
    expect(continueButton().disabled).toBe(true);
    const cases: [File, string | null][] = [
      [pdfOf(10, 'image/png'), 'That isn’t a PDF. Save the profile from LinkedIn as PDF.'],
      [pdfOf(5242881), 'That PDF is over 5 MB. Save the profile again, or leave it out.'],
      [pdfOf(5242880), null],
    ];
    for (const [file, problem] of cases) {
      choose(file);
      expect(screen.queryByRole('alert')?.textContent ?? null).toBe(problem);
      expect(continueButton().disabled).toBe(problem !== null);
    }
    expect(await routesCalled('startOnboardingLinks')).toEqual([]);
  });

  test('Skip for now goes on without reading anything; six rows at most', async () => {
    await show('links');
    for (let i = 0; i < 2; i++) fireEvent.click(screen.getByRole('button', { name: 'Add another' }));
    expect(field('Something else').placeholder).toBe('A blog, a portfolio, a talk');
    expect(field('Another page')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Add another' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Skip for now' }));
    expect(stepNow()).toBe('tool');
    expect(await routesCalled('startOnboardingLinks')).toEqual([]);
  });

  test('a link the service refuses is marked on its row; any other refusal says it didn’t start', async () => {
    await show('links');
    type('Your website', 'janedoe.com');
    type('Your company’s website', 'acme.com');
    const invalid = { error: 'invalid', message: 'Check the links.', issues: [{ path: ['links', 1, 'url'], message: 'unreachable' }] };
    await loopback.steer('script', { route: 'startOnboardingLinks', status: 400, body: invalid });
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    const marked = await screen.findByRole('alert', undefined, WAIT);
    expect(marked.textContent).toBe('That isn’t a web address. Enter one like https://acme.com.');
    expect(field('Your company’s website').getAttribute('aria-invalid')).toBe('true');
    expect(stepNow()).toBe('links');

    await loopback.steer('script', { route: 'startOnboardingLinks', status: 503, body: { error: 'down', message: 'Down.' } });
    type('Your company’s website', 'acme.org');
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    expect((await screen.findByText('That didn’t start. Check the addresses and try again.', undefined, WAIT)).getAttribute('role')).toBe('alert');
    expect(stepNow()).toBe('links');
  });
});

describe('the review of what the links picked up', { timeout: 60_000 }, () => {
  test('Keep, Fix and Remove mark things; Save my choices sends only those, and the rest waits in To check', async () => {
    await readLinks([['Your website', 'janedoe.com']]);
    fireEvent.click(screen.getByRole('button', { name: 'See them' }));
    const about = screen.getByRole('region', { name: 'About you' });
    const projects = screen.getByRole('region', { name: 'Projects' });
    const people = screen.getByRole('region', { name: 'People' });
    expect(screen.getByText('From 1 link. Keep what’s right, fix what’s close, remove what isn’t you.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Check them later' })).toBeTruthy();

    fireEvent.click(within(about).getByRole('button', { name: 'Fix' }));
    const fix = within(about).getByRole('textbox') as HTMLInputElement;
    expect(fix.maxLength).toBe(500);
    fireEvent.change(fix, { target: { value: 'Runs a small design studio in Lisbon.' } });
    fireEvent.keyDown(fix, { key: 'Enter' });
    expect(within(about).getByText('Runs a small design studio in Lisbon.')).toBeTruthy();
    fireEvent.click(within(projects).getByRole('button', { name: 'Keep' }));
    fireEvent.click(within(people).getByRole('button', { name: 'Remove' }));
    expect(within(about).getByText(/^“Designer and founder\.” · from/)).toBeTruthy();
    expect(within(about).getByRole('link', { name: 'janedoe.com' }).getAttribute('href')).toBe('https://janedoe.com/');
    expect(desk.at(-1)?.[0]).toBe('screen');
    expect(desk.at(-1)?.[1]?.items.every((item) => item.state === 'unsaved')).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: 'Save my choices' }));
    await waitFor(() => expect(stepNow()).toBe('tool'), WAIT);
    const [kept] = await routesCalled('keepOnboardingLinks');
    const body = kept?.body as { keep: string[]; fix: { id: string; text: string }[]; remove: string[] };
    expect([body.keep.length, body.fix.map((one) => one.text), body.remove.length]).toEqual([1, ['Runs a small design studio in Lisbon.'], 1]);
    const { tracked } = await seen();
    expect(tracked.find((event) => event.name === 'onboarding_pickedup_shown')?.props).toEqual({ about: 1, projects: 1, tools: 1, people: 1, items: 1 });
    expect(tracked.find((event) => event.name === 'onboarding_pickedup_kept')?.props).toEqual({ kept: 1, fixed: 1, removed: 1, toCheck: 2 });
    const picked = desk.find(([source]) => source === 'picked')?.[1];
    expect(picked?.items.map((item) => [item.label, item.state, item.about])).toEqual([['Runs a small design studio in Lisbon.', 'saved', true]]);
    expect(desk.at(-1)).toEqual(['screen', null]);
  });

  test('"Not you?" removes a link’s things, Undo puts the marks back, and saving then sends no removal', async () => {
    await readLinks([['Your website', 'janedoe.com']]);
    fireEvent.click(screen.getByRole('button', { name: 'See them' }));
    fireEvent.click(within(screen.getByRole('region', { name: 'Tools' })).getByRole('button', { name: 'Keep' }));
    fireEvent.click(screen.getByRole('button', { name: 'Not you?' }));
    expect(document.querySelectorAll('.onb-thing.removed')).toHaveLength(5);
    const removed = said.at(-1);
    expect([removed?.message, removed?.action?.label]).toEqual(['Removed.', 'Undo']);
    act(() => removed?.action?.onClick());
    expect(document.querySelectorAll('.onb-thing.removed')).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: 'Save my choices' }));
    await waitFor(() => expect(stepNow()).toBe('tool'), WAIT);
    const [kept] = await routesCalled('keepOnboardingLinks');
    expect(kept?.body).toMatchObject({ keep: [expect.any(String)], fix: [], remove: [] });
  });

  test('a save refused as already done counts as saved; any other refusal says it didn’t save', async () => {
    await readLinks([['Your website', 'janedoe.com']]);
    fireEvent.click(screen.getByRole('button', { name: 'See them' }));
    await loopback.steer('script', { route: 'keepOnboardingLinks', status: 500, body: { error: 'down', message: 'Down.' } });
    fireEvent.click(screen.getByRole('button', { name: 'Keep all' }));
    expect((await screen.findByRole('alert', undefined, WAIT)).textContent).toBe('That didn’t save. Check your connection and try again.');
    expect(stepNow()).toBe('picked');
    await loopback.steer('script', { route: 'keepOnboardingLinks', status: 409, body: { error: 'already_kept', message: 'Kept already.' } });
    fireEvent.click(screen.getByRole('button', { name: 'Keep all' }));
    await waitFor(() => expect(stepNow()).toBe('tool'), WAIT);
  });

  test('a LinkedIn profile that needs its PDF takes it on the review and is read again', async () => {
    await readLinks([['LinkedIn', 'https://www.linkedin.com/in/jane']], 'Add your LinkedIn PDF');
    expect(screen.getByRole('status').textContent).toMatch(/Your links couldn’t be read/);
    fireEvent.click(screen.getByRole('button', { name: 'Add your LinkedIn PDF' }));
    expect(screen.getByRole('heading', { name: 'We couldn’t pick anything up from your links' })).toBeTruthy();
    expect(screen.getByText('We couldn’t look this profile up. Your profile as a PDF works instead.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Edit: https://www.linkedin.com/in/jane' })).toBeTruthy();
    const readIt = () => screen.getByRole('button', { name: 'Read it' }) as HTMLButtonElement;
    expect(readIt().disabled).toBe(true);
    choose(pdfOf(100, 'application/pdf', 'not a pdf'));
    fireEvent.click(readIt());
    expect((await screen.findByRole('alert', undefined, WAIT)).textContent).toBe('That PDF couldn’t be read. Try saving it from LinkedIn again.');
    choose(pdfOf(100));
    fireEvent.click(readIt());
    await screen.findByRole('heading', { name: 'Here’s what we picked up' }, WAIT);
    expect(screen.getByText('Led design at two agencies before starting a studio.')).toBeTruthy();
  });

  test('with nothing picked up: Edit opens the links with that row focused, and Go on after a failed reading saves nothing', async () => {
    await show('links');
    type('Your website', 'janedoe.com');
    type('Your company’s website', 'acme.com');
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await waitFor(() => expect(stepNow()).toBe('tool'), WAIT);
    await steer({ act: 'links', status: 'failed', sources: ['blocked', 'failed'] });
    expect(screen.queryByText('Picked up', { exact: false })).toBeNull();
    fireEvent.click(await screen.findByRole('button', { name: 'See why' }, WAIT));
    expect(screen.getByRole('heading', { name: 'We couldn’t pick anything up from your links' })).toBeTruthy();
    expect(screen.getByText('This site doesn’t let us read it.')).toBeTruthy();
    expect(screen.getByText('This one couldn’t be read.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Edit: https://acme.com' }));
    expect(stepNow()).toBe('links');
    await waitFor(() => expect(document.activeElement).toBe(field('Your company’s website')));

    // The reading failed, so the same links are read again, and the review follows the new job.
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await waitFor(() => expect(stepNow()).toBe('picked'), WAIT);
    expect(await routesCalled('startOnboardingLinks')).toHaveLength(2);
    await steer({ act: 'links', status: 'failed', sources: ['blocked', 'failed'] });
    fireEvent.click(await screen.findByRole('button', { name: 'Go on' }, WAIT));
    expect(stepNow()).toBe('tool');
    expect(await routesCalled('keepOnboardingLinks')).toEqual([]);
  });
});
