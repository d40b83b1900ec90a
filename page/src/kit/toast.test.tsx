import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { ThemeProvider } from './appearance';
import { setSoundsOn, storedSoundsOn } from './sounds';
import { Toaster, toast } from './toast';

// A stand-in for the webview's audio: records the tones each sound starts.
const tones: number[] = [];
class FakeAudioContext {
  state = 'running';
  currentTime = 0;
  destination = {};
  resume = () => Promise.resolve();
  createBiquadFilter() {
    return { type: '', frequency: { value: 0 }, connect: () => ({}) };
  }
  createGain() {
    const gain = { setValueAtTime: () => {}, linearRampToValueAtTime: () => {}, exponentialRampToValueAtTime: () => {} };
    return { gain, connect: (next: unknown) => next };
  }
  createOscillator() {
    const oscillator = {
      type: '',
      frequency: { value: 0 },
      connect: (next: unknown) => next,
      start: () => tones.push(oscillator.frequency.value),
      stop: () => {},
    };
    return oscillator;
  }
}

beforeEach(() => {
  tones.length = 0;
  localStorage.clear();
  setSoundsOn(storedSoundsOn);
  vi.stubGlobal('AudioContext', FakeAudioContext);
  render(<ThemeProvider><Toaster /></ThemeProvider>);
});
afterEach(() => {
  act(() => toast.dismiss());
  cleanup();
  vi.unstubAllGlobals();
});

test('a success toast sounds "saved" and an error toast "error", once per toast', () => {
  act(() => void toast.success('Saved', { id: 'save' }));
  expect(tones).toEqual([659.25, 1318.5, 783.99, 1567.98, 1046.5, 2093]);
  tones.length = 0;
  act(() => void toast.success('Saved again', { id: 'save' }));
  expect(tones).toEqual([]);
  act(() => void toast.error('Couldn’t save'));
  expect(tones).toEqual([392, 784, 329.63, 659.26]);
  tones.length = 0;
  act(() => void toast('Just so you know'));
  expect(tones).toEqual([]);
});

test('with sounds off a success toast makes no sound', () => {
  localStorage.setItem('qv-sounds', 'off');
  act(() => void toast.success('Saved'));
  expect(tones).toEqual([]);
});

test('a window can put its own sounds-on test in place', () => {
  localStorage.setItem('qv-sounds', 'off');
  setSoundsOn(() => true);
  act(() => void toast.error('Failed'));
  expect(tones.length).toBe(4);
});

test('a webview without audio stays silent and shows the toast', () => {
  vi.stubGlobal('AudioContext', undefined);
  expect(() => act(() => void toast.success('Saved'))).not.toThrow();
});
