import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { AppearanceButton, storeMode, ThemeProvider, useAppearance } from './appearance';
import { queryMode, storedMode, themeScript, type Mode } from './appearance-start';
import { controlFrames, media } from '../../tests/unit/frames';

function memoryStorage(entries: Record<string, string> = {}) {
  const map = new Map(Object.entries(entries));
  return {
    getItem: (key: string) => map.get(key) ?? null,
    setItem: (key: string, value: string) => void map.set(key, value),
    removeItem: (key: string) => void map.delete(key),
    keys: () => [...map.keys()].sort(),
  };
}

beforeEach(() => {
  controlFrames();
  localStorage.clear();
  history.replaceState(null, '', '/');
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('the stored mode', () => {
  test.each<[Record<string, string>, Mode]>([
    [{}, 'system'],
    [{ 'qv-theme-mode': 'light' }, 'light'],
    [{ 'qv-theme-mode': 'dark', 'qv-theme': 'light' }, 'dark'],
    [{ 'qv-theme-mode': 'system', 'qv-theme': 'dark' }, 'system'],
    [{ 'qv-theme': 'dark' }, 'dark'],
    [{ 'qv-theme': 'light' }, 'system'],
    [{ 'qv-theme-mode': 'sepia', 'qv-theme': 'dark' }, 'dark'],
    [{ 'qv-theme-mode': 'sepia' }, 'system'],
  ])('%j reads as %s', (entries, mode) => {
    expect(storedMode(memoryStorage(entries))).toBe(mode);
  });

  test('storage that cannot be read counts as system', () => {
    const broken = { getItem: () => { throw new Error('denied'); } };
    expect(storedMode(broken)).toBe('system');
    expect(storedMode(null)).toBe('system');
  });

  test.each<[Mode, string[]]>([
    ['system', []],
    ['light', ['qv-theme-mode']],
    ['dark', ['qv-theme-mode']],
  ])('choosing %s leaves the keys %j and never the older one', (mode, keys) => {
    const storage = memoryStorage({ 'qv-theme-mode': 'light', 'qv-theme': 'dark' });
    storeMode(storage, mode);
    expect(storage.keys()).toEqual(keys);
    expect(storedMode(storage)).toBe(mode);
  });

  test('only "dark" and "light" in the address fix the mode', () => {
    expect(queryMode('?theme=dark')).toBe('dark');
    expect(queryMode('?a=1&theme=light')).toBe('light');
    expect(queryMode('?theme=system')).toBeNull();
    expect(queryMode('')).toBeNull();
  });
});

function ShowMode() {
  const { mode, theme, setMode } = useAppearance();
  return (
    <button type="button" onClick={() => setMode('system')}>
      {mode}/{theme}
    </button>
  );
}

describe('the theme provider', () => {
  test('the older dark key alone gives dark; choosing system then clears both keys', () => {
    localStorage.setItem('qv-theme', 'dark');
    render(<ThemeProvider><ShowMode /></ThemeProvider>);
    expect(document.documentElement.dataset.theme).toBe('dark');
    act(() => screen.getByRole('button').click());
    expect(screen.getByRole('button').textContent).toBe('system/light');
    expect(localStorage.getItem('qv-theme-mode')).toBeNull();
    expect(localStorage.getItem('qv-theme')).toBeNull();
    expect(document.documentElement.dataset.theme).toBe('light');
  });

  test('the address query shows light over a stored dark and stores nothing', () => {
    localStorage.setItem('qv-theme-mode', 'dark');
    history.replaceState(null, '', '/?theme=light');
    render(<ThemeProvider><ShowMode /></ThemeProvider>);
    expect(document.documentElement.dataset.theme).toBe('light');
    expect(localStorage.getItem('qv-theme-mode')).toBe('dark');
  });

  test('system follows the computer', () => {
    media.dark = true;
    render(<ThemeProvider><ShowMode /></ThemeProvider>);
    expect(screen.getByRole('button').textContent).toBe('system/dark');
  });

  test('a change made by the other window is followed', () => {
    render(<ThemeProvider><ShowMode /></ThemeProvider>);
    localStorage.setItem('qv-theme-mode', 'dark');
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: 'qv-theme-mode', newValue: 'dark' }));
    });
    expect(screen.getByRole('button').textContent).toBe('dark/dark');
  });

  test('the mode listener hears the mode at start and after each change', () => {
    const heard: Mode[] = [];
    render(<ThemeProvider onMode={(mode) => heard.push(mode)}><AppearanceButton /></ThemeProvider>);
    const button = screen.getByRole('button');
    expect(button.getAttribute('title')).toBe('Appearance: Match my computer');
    act(() => button.click());
    expect(button.getAttribute('aria-label')).toBe('Appearance: Light');
    act(() => button.click());
    act(() => button.click());
    expect(heard).toEqual(['system', 'light', 'dark', 'system']);
  });
});

test.each<[Record<string, string>, string, boolean, string]>([
  [{}, '', false, 'light'],
  [{}, '', true, 'dark'],
  [{ 'qv-theme': 'dark' }, '', false, 'dark'],
  [{ 'qv-theme-mode': 'light' }, '', true, 'light'],
  [{ 'qv-theme-mode': 'dark' }, '?theme=light', false, 'light'],
])('the first-paint script resolves %j %s (system dark: %s) to %s', (entries, search, dark, theme) => {
  for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  history.replaceState(null, '', `/${search}`);
  media.dark = dark;
  document.documentElement.removeAttribute('data-theme');
  new Function(themeScript())();
  expect(document.documentElement.dataset.theme).toBe(theme);
});
