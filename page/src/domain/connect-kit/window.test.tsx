import { afterEach, describe, expect, test } from 'vitest';
import { KIT_MARK, connectWindow, outcomeOf } from './window';

const SERVICE = 'https://connect.example.com';

afterEach(() => document.body.replaceChildren());

/** A message as the kit's frame (or someone else) would post it to the page. */
function post(data: unknown, origin = SERVICE, source?: MessageEventSource | null) {
  const frame = document.querySelector<HTMLIFrameElement>('iframe.connect-kit-frame');
  window.dispatchEvent(new MessageEvent('message', { data, origin, source: source === undefined ? (frame?.contentWindow ?? null) : source }));
}

describe('the connection kit', () => {
  test.each([
    [{ kit: KIT_MARK, type: 'connect' }, 'connect'],
    [{ kit: KIT_MARK, type: 'close' }, 'close'],
    [{ kit: KIT_MARK, type: 'error', errorType: 'access_denied', message: 'No.' }, { type: 'access_denied', message: 'No.' }],
    [{ kit: KIT_MARK, type: 'error' }, { type: 'unknown_error', message: 'The connection window failed.' }],
    [{ kit: KIT_MARK, type: 'bridge', answered: false }, null],
    [{ type: 'connect' }, null],
    ['connect', null],
  ])('reads %j as %j', (data, outcome) => {
    expect(outcomeOf(data)).toEqual(outcome);
  });

  test('opens the service’s page for the token, and no stranger’s message ends it', async () => {
    const ended = connectWindow('a b', SERVICE);
    const frame = document.querySelector<HTMLIFrameElement>('iframe.connect-kit-frame');
    expect(frame?.getAttribute('src')).toBe(`${SERVICE}/kit?token=a%20b`);
    post({ kit: KIT_MARK, type: 'connect' }, 'https://elsewhere.example.com');
    post({ kit: KIT_MARK, type: 'connect' }, SERVICE, null);
    post({ kit: KIT_MARK, type: 'connect' }, SERVICE, window);
    expect(document.querySelector('.connect-kit')).not.toBeNull();
    document.querySelector<HTMLButtonElement>('.connect-kit-close')?.click();
    expect(await ended).toBe('close');
    expect(document.querySelector('.connect-kit')).toBeNull();
  });

  test('closing it by its button or with Escape ends it as closed', async () => {
    const byButton = connectWindow('t', SERVICE);
    document.querySelector<HTMLButtonElement>('.connect-kit-close')?.click();
    expect(await byButton).toBe('close');
    const byKey = connectWindow('t', SERVICE);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(await byKey).toBe('close');
  });
});
