import { expect, test } from 'vitest';
import { lineIcon } from './app-marks';

test.each([
  ['rec', 'recording'],
  ['web', 'web'],
  ['file', 'file'],
  ['import', 'file'],
  ['not-in-the-catalogue', 'file'],
  ['drive', null],
  ['claude', null],
])('app %s shows %s', (app, icon) => {
  expect(lineIcon(app)).toBe(icon);
});
