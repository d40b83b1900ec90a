// The ask box over a real app controller and a client whose answers the test writes.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { useController } from '../../../tests/unit/controller-rig';
import { fakeClient, refused } from '../../../tests/unit/fake-client';
import { AppController } from '../../controller/controller';
import { AskBox } from './AskBox';

vi.mock('../../kit/toast', () => import('../../../tests/unit/toast-record'));

const rig = useController();
afterEach(cleanup);

function renderBox(onSignedOut: () => void) {
  const fake = fakeClient();
  render(
    <AppController features={rig.features} client={fake.client} data={rig.data} reload={() => {}}>
      <AskBox id="qp" bar onSignedOut={onSignedOut} />
    </AppController>,
  );
  const field = screen.getByRole('textbox', { name: 'Ask or save' }) as HTMLTextAreaElement;
  const send = (text: string) => {
    fireEvent.change(field, { target: { value: text } });
    fireEvent.keyDown(field, { key: 'Enter' });
  };
  return { fake, field, send };
}

describe('the end of the session while the box sends', () => {
  test('a question cut off by a 401 tells the box’s owner once', async () => {
    const onSignedOut = vi.fn();
    const { fake, send } = renderBox(onSignedOut);
    fake.asking = async () => {
      throw refused(401, 'ask', 'unauthorized', 'Sign in again.');
    };
    await act(async () => send('What moved this week?'));
    await waitFor(() => expect(onSignedOut).toHaveBeenCalledOnce());
  });

  test('a save refused with 401 tells the owner and keeps the note in the box', async () => {
    const onSignedOut = vi.fn();
    const { fake, field, send } = renderBox(onSignedOut);
    fake.answer('saveNote', () => {
      throw refused(401, 'saveNote', 'unauthorized', 'Sign in again.');
    });
    await act(async () => send('Ines wants the forecast in pounds'));
    await waitFor(() => expect(onSignedOut).toHaveBeenCalledOnce());
    expect(field.value).toBe('Ines wants the forecast in pounds');
  });
});
