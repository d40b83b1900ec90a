import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { AppIcon, AppName, SourceLink } from './apps';

afterEach(cleanup);

test.each([
  ['gpt', 'ChatGPT', 'app-icon logo', 'img'],
  ['rec', 'Recording', 'app-icon rec', 'svg.i'],
  ['web', 'Web page', 'app-icon', 'svg.i'],
  ['app', 'Quillon app', 'app-icon', 'svg.mark'],
  ['someone-new', 'Your files', 'app-icon', 'svg.i'],
])('the app %s is drawn titled %s', (app, name, className, drawn) => {
  const icon = render(<AppIcon app={app} />).container.querySelector('.app-icon')!;
  expect(icon.getAttribute('title')).toBe(name);
  expect(icon.className).toBe(className);
  expect(icon.querySelector(drawn)).not.toBeNull();
});

test('the product\'s own mark is 14, 18 or 26 pixels by the icon\'s size', () => {
  const width = (size?: 'sm' | 'lg') => render(<AppIcon app="app" size={size} />).container.querySelector('svg')!.getAttribute('width');
  expect([width('sm'), width(), width('lg')]).toEqual(['14', '18', '26']);
});

test('an app name and a source link carry the small icon', () => {
  expect(render(<AppName app="slack" suffix=" · 2" />).container.textContent).toBe('Slack · 2');
  const link = render(<SourceLink app="gmail" href="#/doc/s1" label="Launch plan" extra="31 Oct" />).container.querySelector('a')!;
  expect(link.getAttribute('href')).toBe('#/doc/s1');
  expect(link.querySelector('.app-icon.sm')).not.toBeNull();
  expect(link.querySelector('.faint')?.textContent).toBe('31 Oct');
});
