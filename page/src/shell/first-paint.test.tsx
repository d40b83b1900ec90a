import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import type { ApiClient } from '../api/client';
import { productName } from '../kit/mark';
import { AppRoot } from './app-root';
import { preloadSignedIn } from './features';
import { firstPaintMarkup, hiddenAtFirstPaint } from './first-paint';

afterEach(cleanup);

/** An element as it looks: its name, attributes and style declarations in order, and its children. */
function looks(node: Node): unknown {
  if (!(node instanceof Element)) return node.textContent;
  const attributes = [...node.attributes].filter((a) => a.name !== 'style' && a.name !== 'data-first-paint').map((a) => `${a.name}=${a.value}`);
  // A style written by the server or set by React: the same declarations, spaced apart or not.
  const style = (node.getAttribute('style') ?? '').split(';').map((part) => part.replace(/\s+/g, '')).filter(Boolean);
  // Text split in two nodes reads as one.
  const children = [...node.childNodes].map(looks).reduce<unknown[]>((all, child) => {
    const last = all.at(-1);
    if (typeof child === 'string' && typeof last === 'string') all[all.length - 1] = last + child;
    else all.push(child);
    return all;
  }, []);
  return { name: node.nodeName, attributes: attributes.sort(), style: style.sort(), children };
}

test('the document brings the view the app root first draws, so that drawing it changes nothing', { timeout: 60_000 }, async () => {
  // A service that never answers: the app stays on its opening view.
  const client = { mode: 'http', call: () => new Promise(() => {}) } as unknown as ApiClient;
  const { container } = render(<AppRoot client={client} productName={productName} surface="desktop" onboardingHref="/" />);
  const document = window.document.createElement('div');
  document.innerHTML = firstPaintMarkup();
  const brought = [...document.children];
  expect(brought.map((element) => element.hasAttribute('data-first-paint'))).toEqual([true, true]);
  expect(brought.map(looks)).toEqual([...container.children].slice(0, brought.length).map(looks));
  // The root goes on to load the signed-in window's code: let it arrive before the page goes.
  await Promise.all([import('./signed-in-window'), preloadSignedIn()]);
});

test.each([
  ['', false, ''],
  ['', true, 'launch'],
  ['?pip', false, 'all'],
  ['?onboarding=1', true, 'all'],
  ['?cortel=personal', false, ''],
])('in the window at "%s" (launch seen %s) the document hides "%s"', (search, seen, hidden) => {
  expect(hiddenAtFirstPaint(search, seen)).toBe(hidden);
});
