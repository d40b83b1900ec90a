import { cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { controlFrames } from '../../tests/unit/frames';
import { EmptyState } from './empty';
import { linkHref } from './links';
import { markSvg } from './mark';
import { AreaDot, Avatar, KindTag } from './people';

beforeEach(controlFrames);
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

test.each([
  ['sm', 40],
  ['md', 64],
  ['lg', 96],
  ['xl', 160],
] as const)('an empty state of size %s draws Pip at %s px', (size, pixels) => {
  const { container } = render(<EmptyState title="Nothing here" size={size} />);
  expect(container.querySelector('svg.pip')?.getAttribute('width')).toBe(String(pixels));
});

test('service colours reach a style only when they are colours or theme area names', () => {
  const person = (color: string) => render(<Avatar person={{ name: 'Ada', initials: 'A', color }} />).container.querySelector<HTMLElement>('.avatar')!;
  expect(person('#7a4fd6').getAttribute('style')).toContain('#7a4fd6');
  expect(person('url(https://example.com/x)').getAttribute('style')).toBeNull();
  const dot = (color: string) => render(<AreaDot area={{ color }} />).container.querySelector<HTMLElement>('.dot')!;
  expect(dot('--a-clients').style.color).toBe('var(--a-clients)');
  expect(dot('red; background: url(x)').getAttribute('style')).toBeNull();
});

test('kind tags are coloured by kind', () => {
  const tag = render(<KindTag kind="decision" />).container.querySelector('.tag')!;
  expect(tag.className).toBe('tag accent');
  expect(tag.textContent).toBe('Decision');
  expect(render(<KindTag kind="fact" />).container.querySelector('.tag')!.className).toBe('tag');
});

test.each([
  [{ kind: 'meeting', recordingId: 'r1', atMs: 62_000 }, '#/meeting/r1?t=01:02'],
  [{ kind: 'meeting', recordingId: 'r1', atMs: null }, '#/meeting/r1'],
  [{ kind: 'document', sourceId: 's1' }, '#/doc/s1'],
  [{ kind: 'project', projectId: 'p1' }, '#/project/p1'],
] as const)('the link to %j is %s', (link, href) => {
  expect(linkHref(link)).toBe(href);
});

test('the mark as SVG text has its size only when one is given', () => {
  expect(markSvg()).toMatch(/^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" viewBox="0 0 64 64"><circle cx="33" cy="29.5" r="9.5" fill="#e8642c"\/>/);
  expect(markSvg({ size: 16, variant: 'template' })).toContain('width="16" height="16"><circle cx="33" cy="30" r="10" fill="#000000"/>');
});

