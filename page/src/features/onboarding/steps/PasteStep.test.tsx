// Pasting what an AI tool knows, over the loopback service: the prompt copied whole, the sorted
// rows kept, fixed and removed, the saving order with projects made once and items filed under
// them, a long paste cut between whole characters, and the failures told.
import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { ApiClient } from '../../../api/client';
import type { Session } from '../../../api/records';
import { useLoopback } from '../../../../tests/unit/loopback';
import { renderStep } from '../../../../tests/unit/onboarding-step-rig';
import { PASTE_PROMPT } from './paste-review';
import { PasteStep } from './PasteStep';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const loopback = useLoopback();
let client: ApiClient;
let session: Session;
const wait = { timeout: 10_000 };

const SORTED = {
  aboutYou: { who: 'I run a small design studio.', working: '- A new office\nHarbour redesign is half done', ai: 'Keep it short.' },
  projects: [
    { name: 'Harbour redesign', status: 'in progress' },
    { name: 'spring LAUNCH', status: '' },
  ],
  items: [
    { kind: 'decision', text: 'Chose Figma.', project: 'harbour  REDESIGN' },
    { kind: 'fact', text: 'Ships on Fridays.', project: null },
    { kind: 'lesson', text: 'Remove me.', project: null },
  ],
  dropped: ['secret', 'instruction', 'secret'],
  truncated: false,
};

beforeEach(async () => {
  client = await loopback.signedInClient();
  session = await client.call('getSession');
});
afterEach(cleanup);

const button = (name: string) => screen.getByRole('button', { name });
const requests = async (...routes: string[]) => (await loopback.requests()).filter((request) => routes.includes(request.route ?? ''));

async function sortPaste(text = 'About me: anything') {
  fireEvent.change(screen.getByRole('textbox', { name: 'Paste its answer here:' }), { target: { value: text } });
  fireEvent.click(button('Sort it'));
  await screen.findByRole('heading', { name: 'Is this right?' }, wait);
}

test('the prompt copied is the whole prompt, of which the first line shows', async () => {
  const copied = vi.spyOn(navigator.clipboard, 'writeText').mockResolvedValue();
  renderStep(PasteStep, { client, session });
  screen.getByText(PASTE_PROMPT.split('\n')[0]!);
  fireEvent.click(button('Copy prompt'));
  expect(copied).toHaveBeenCalledWith(PASTE_PROMPT);
  expect(PASTE_PROMPT.split('\n')).toHaveLength(10);
  expect(button('Sort it')).toHaveProperty('disabled', true);
});

test('the kept rows are saved in order: the new projects, About you, then each item under its project', async () => {
  await loopback.steer('onboarding', { act: 'paste', answer: SORTED });
  const rig = renderStep(PasteStep, { client, session });
  await sortPaste();
  screen.getByText('3 lines left out: looked like a password or key; read like an instruction to an AI.');
  const rows = (title: string) => within(screen.getByRole('region', { name: title })).getAllByRole('listitem').map((row) => row.textContent?.replace(/KeepFixRemove$/, ''));
  expect(rows('Working on')).toEqual(['A new office']);
  expect(rows('Projects')).toEqual(['Harbour redesign · in progress', 'spring LAUNCH']);
  expect(rows('Things to save')).toEqual(['Chose Figma. Decision', 'Ships on Fridays. Fact', 'Remove me. Lesson']);

  const rules = within(screen.getByRole('region', { name: 'Rules for AI' }));
  fireEvent.click(rules.getByRole('button', { name: 'Fix' }));
  const field = rules.getByRole('textbox', { name: 'Fix: Keep it short.' });
  fireEvent.change(field, { target: { value: 'Keep answers short.' } });
  fireEvent.keyDown(field, { key: 'Enter' });
  const last = within(screen.getByRole('region', { name: 'Things to save' })).getAllByRole('listitem')[2]!;
  fireEvent.click(within(last).getByRole('button', { name: 'Remove' }));
  expect(rig.desk.screen?.items).toHaveLength(5);

  fireEvent.click(button('Save 7 things'));
  await waitFor(() => expect(rig.went).toEqual(['on']), wait);
  const sent = await requests('listAreas', 'createProject', 'draftBook', 'saveNote');
  expect(sent.map((request) => request.route)).toEqual(['listAreas', 'createProject', 'draftBook', 'saveNote', 'saveNote']);
  expect(sent[1]!.body).toMatchObject({ name: 'Harbour redesign' });
  expect(sent[2]!.body).toEqual({
    whatYouDo: 'I run a small design studio.',
    workingOn: 'A new office, Harbour redesign: in progress, spring LAUNCH',
    howAiHelps: 'Keep answers short.',
  });
  const { projects } = await client.call('listAreas');
  const harbour = projects.find((project) => project.name === 'Harbour redesign')!;
  expect(sent.slice(3).map((request) => request.body)).toEqual([
    { text: 'Chose Figma.', kind: 'decision', projectId: harbour.id },
    { text: 'Ships on Fridays.', kind: 'fact' },
  ]);
  expect(rig.desk.paste?.items.filter((item) => !item.about).map((item) => [item.label, item.state, item.projectId])).toEqual([
    ['Chose Figma.', 'saved', harbour.id],
    ['Ships on Fridays.', 'saved', null],
  ]);
});

test('a paste over the limit is cut before it, never inside a character, and says it was long', async () => {
  renderStep(PasteStep, { client, session });
  const text = `About me: ${'a'.repeat(80_000 - 11)}😀 and more`;
  await sortPaste(text);
  const [read] = await requests('readOnboardingPaste');
  expect((read!.body as { text: string }).text).toBe(text.slice(0, 80_000 - 1));
  screen.getByText('The paste was long, so only the first part was read.');
});

test.each([
  ['the service’s refusal', { status: 422, body: { error: 'empty', message: 'There is nothing to read in that.' } }, 'There is nothing to read in that.'],
  ['the step’s sentence without one', { status: 503, text: 'down' }, 'That didn’t work. Try again in a moment.'],
])('a failed sort tells %s', async (_, refusal, sentence) => {
  await loopback.steer('script', { route: 'readOnboardingPaste', ...refusal });
  renderStep(PasteStep, { client, session });
  fireEvent.change(screen.getByRole('textbox', { name: 'Paste its answer here:' }), { target: { value: 'About me: x' } });
  fireEvent.click(button('Sort it'));
  expect((await screen.findByRole('alert', {}, wait)).textContent).toBe(sentence);
});

test('a failed save is told, and saving again saves no item twice', async () => {
  await loopback.steer('onboarding', { act: 'paste', answer: { ...SORTED, aboutYou: { who: '', working: '', ai: '' } } });
  await loopback.steer('script', { route: 'saveNote' });
  await loopback.steer('script', { route: 'saveNote', status: 503, text: 'down' });
  const rig = renderStep(PasteStep, { client, session });
  await sortPaste();
  fireEvent.click(button('Save 5 things'));
  expect((await screen.findByRole('alert', {}, wait)).textContent).toBe('That didn’t save. Check your connection and try again.');
  fireEvent.click(button('Save 5 things'));
  await waitFor(() => expect(rig.went).toEqual(['on']), wait);
  const notes = await requests('saveNote', 'draftBook');
  expect(notes.map((request) => (request.body as { text: string }).text)).toEqual(['Chose Figma.', 'Ships on Fridays.', 'Ships on Fridays.', 'Remove me.']);
  expect((await requests('createProject')).length).toBe(1);
});

test('a paste with nothing to sort says so, and Paste again starts over', async () => {
  await loopback.steer('onboarding', { act: 'paste', answer: { ...SORTED, aboutYou: { who: '', working: '', ai: '' }, projects: [], items: [], dropped: [] } });
  renderStep(PasteStep, { client, session });
  await sortPaste();
  screen.getByText('Nothing in that paste could be sorted. Try the prompt again, or answer a few quick questions.');
  expect(button('Save 0 things')).toHaveProperty('disabled', true);
  fireEvent.click(button('Paste again'));
  expect(screen.getByRole('textbox', { name: 'Paste its answer here:' })).toHaveProperty('value', '');
});
