// The quick answers over the loopback service: choosing with the arrow keys, the button's two
// sentences, saving only new projects into the work area, About you's draft, and failures told
// and tried again without making a project twice.
import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, test } from 'vitest';
import type { ApiClient } from '../../../api/client';
import type { Session } from '../../../api/records';
import { useLoopback } from '../../../../tests/unit/loopback';
import { renderStep } from '../../../../tests/unit/onboarding-step-rig';
import { QuickStep } from './QuickStep';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const loopback = useLoopback();
let client: ApiClient;
let session: Session;

beforeEach(async () => {
  client = await loopback.signedInClient();
  session = await client.call('getSession');
});
afterEach(cleanup);

const radio = (name: string) => screen.getByRole('radio', { name });
const chosenWork = () => screen.getAllByRole('radio', { checked: true }).map((one) => one.textContent);
const sent = async (route: string) => (await loopback.requests()).filter((request) => request.route === route);

test.each([
  ['the first chip from none', ['ArrowRight'], 'Running a company'],
  ['on and back', ['ArrowRight', 'ArrowDown', 'ArrowUp'], 'Running a company'],
  ['round from the first to the last', ['ArrowRight', 'ArrowLeft'], 'Something else'],
])('the arrow keys move the work chosen: %s', (_, keys, expected) => {
  renderStep(QuickStep, { client, session });
  for (const key of keys) fireEvent.keyDown(document.activeElement === document.body ? radio('Running a company') : document.activeElement!, { key });
  expect(chosenWork()).toEqual([expected]);
  expect(document.activeElement).toBe(radio(expected));
});

test('saving makes only the new projects, in the work area, drafts About you and goes on', async () => {
  const rig = renderStep(QuickStep, { client, session });
  const save = () => screen.getByRole('button', { name: 'Save these' });
  expect(save()).toHaveProperty('disabled', true);
  screen.getByText('Pick what describes your work.');

  fireEvent.click(radio('Building software'));
  screen.getByText('Pick or add one project.');
  fireEvent.click(screen.getByRole('button', { name: 'Docs' }));
  fireEvent.change(screen.getByRole('textbox', { name: 'Another project' }), { target: { value: '  spring LAUNCH ' } });
  fireEvent.click(screen.getByRole('button', { name: 'Add' }));
  fireEvent.click(radio('In bullet points'));
  expect(screen.getByRole('button', { name: 'spring LAUNCH' }).getAttribute('aria-pressed')).toBe('true');
  expect(rig.desk.screen?.items.map((item) => item.state)).toEqual(['unsaved', 'unsaved']);

  fireEvent.click(save());
  await waitFor(() => expect(rig.went).toEqual(['on']), { timeout: 10_000 });
  const made = await sent('createProject');
  const { areas } = await client.call('listAreas');
  expect(made.map((request) => request.body)).toEqual([{ areaId: areas.find((area) => area.slug === 'work')!.id, name: 'Docs' }]);
  expect((await sent('draftBook')).map((request) => request.body)).toEqual([
    { whatYouDo: 'Builds software.', workingOn: 'Docs, spring LAUNCH', howAiHelps: 'Answer in bullet points.' },
  ]);
  expect(rig.state).toMatchObject({ work: 'code', style: 'bullets' });
  expect(rig.desk.quick?.projects.map((project) => project.id).every((id) => !id.startsWith('quick:'))).toBe(true);
  // The rows on screen leave the desk with the step.
  cleanup();
  expect(rig.desk.screen).toBeNull();
});

test.each([
  ['the service’s refusal', { status: 409, body: { error: 'no', message: 'This cortel is read-only.' } }, 'This cortel is read-only.'],
  ['the step’s sentence without one', { status: 503, text: 'down' }, 'That didn’t save. Check your connection and try again.'],
])('a failed save tells %s; trying again makes no project twice', async (_, refusal, sentence) => {
  await loopback.steer('script', { route: 'draftBook', ...refusal });
  const rig = renderStep(QuickStep, { client, session, state: { work: 'ops' } });
  fireEvent.click(screen.getByRole('button', { name: 'Hiring' }));
  fireEvent.click(screen.getByRole('button', { name: 'Save these' }));
  expect((await screen.findByRole('alert', {}, { timeout: 10_000 })).textContent).toBe(sentence);
  expect(rig.went).toEqual([]);

  fireEvent.click(screen.getByRole('button', { name: 'Save these' }));
  await waitFor(() => expect(rig.went).toEqual(['on']), { timeout: 10_000 });
  expect((await sent('createProject')).map((request) => (request.body as { name: string }).name)).toEqual(['Hiring']);
  expect(screen.queryByRole('alert')).toBeNull();
});

test('the links lead to the paste and back to the AI tool', () => {
  const rig = renderStep(QuickStep, { client, session });
  fireEvent.click(screen.getByRole('button', { name: 'Or paste what your AI knows' }));
  fireEvent.click(screen.getByRole('button', { name: 'Back to setting up with your AI tool' }));
  expect(rig.went).toEqual(['paste', 'tool']);
});
