// The first run's last step names the key that opens the box from any app as the desktop holds it.
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, test } from 'vitest';
import { desktopSettings } from '../../../../tests/unit/desktop-records';
import { type AppHost, AppHostContext } from '../../../bridge/host';
import { Side } from './Side';

afterEach(cleanup);

/** A desktop whose settings name `talkKey`, which the desktop gave the program or refused. */
function desktop(talkKey: string, refusal: string | null): AppHost {
  return {
    settings: {
      get: async () => desktopSettings({ talkKey }),
      set: async () => desktopSettings({ talkKey }),
      onChange: () => () => {},
      talkKeyState: async () => ({ talkKey, refusal }),
    },
  };
}

describe('the first run’s last step', () => {
  test.each([
    ['the key the desktop holds, chosen after Alt+Space was refused', desktop('Control+Alt+KeyK', null), 'On this computer, Ctrl+Alt+K opens the box from any app.', 'Ctrl+Alt+K'],
    ['no key when the desktop refused the one chosen', desktop('Alt+Space', 'Another app uses Alt+Space.'), 'On this computer, choose a talking key in Settings › Desktop to open the box from any app.', null],
    ['the key the app starts with off the desktop', {}, 'On a computer, Alt+Space opens the box from any app.', 'Alt+Space'],
  ])('names %s', async (_case, host, sentence, key) => {
    render(
      <AppHostContext.Provider value={host}>
        <Side stage="connect" picked={0} answers={[]} things={[]} tool="Claude" />
      </AppHostContext.Provider>,
    );
    const card = screen.getByRole('heading', { name: 'Then on your phone' }).nextElementSibling!;
    /** The card's words, a key as its label reads it. */
    const said = () =>
      [...card.childNodes].map((node) => (node instanceof Element && node.matches('.key-label') ? node.getAttribute('aria-label') : node.textContent)).join('');
    await waitFor(() => expect(said()).toBe(`Install the app to save notes and record lectures on the go. ${sentence}`));
    const label = card.querySelector('.key-label');
    expect(label?.getAttribute('aria-label') ?? null).toBe(key);
  });
});
