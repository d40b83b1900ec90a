import {
  createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useState,
  useSyncExternalStore, type ReactNode,
} from 'react';
import { Button } from './ui/button';
import { Icon, type IconName } from './icons';
import {
  modeKey, olderKey, queryMode, resolveTheme, storedMode, type Mode, type Theme,
} from './appearance-start';
import { pageStorage } from './storage';

export type { Mode, Theme } from './appearance-start';

/** The modes in the order the appearance button cycles through them. */
export const modes: readonly { mode: Mode; label: string; icon: IconName }[] = [
  { mode: 'system', label: 'Match my computer', icon: 'monitor' },
  { mode: 'light', label: 'Light', icon: 'sun' },
  { mode: 'dark', label: 'Dark', icon: 'moon' },
];

/** Stores a chosen mode: "system" is the absence of a choice, and the older key always goes. */
export function storeMode(storage: Pick<Storage, 'setItem' | 'removeItem'> | null, mode: Mode): void {
  try {
    if (mode === 'system') storage?.removeItem(modeKey);
    else storage?.setItem(modeKey, mode);
    storage?.removeItem(olderKey);
  } catch {
    // A webview that refuses storage still switches for this page; the choice is not kept.
  }
}

const darkQuery = '(prefers-color-scheme: dark)';

function subscribeToSystemTheme(changed: () => void): () => void {
  const query = window.matchMedia?.(darkQuery);
  query?.addEventListener('change', changed);
  return () => query?.removeEventListener('change', changed);
}

function systemPrefersDark(): boolean {
  return window.matchMedia?.(darkQuery).matches ?? false;
}

interface Appearance {
  theme: Theme;
  mode: Mode;
  setMode: (mode: Mode) => void;
}

const AppearanceContext = createContext<Appearance>({ theme: 'light', mode: 'system', setMode: () => {} });

/** Holds the appearance mode of one page root, resolves it to a theme and writes `data-theme`.
 * `onMode` hears the mode at start and after every change (the app root passes it on to the
 * window's own theme). */
export function ThemeProvider({ children, onMode }: { children: ReactNode; onMode?: (mode: Mode) => void }) {
  const [mode, setModeState] = useState<Mode>(() => queryMode(location.search) ?? storedMode(pageStorage()));
  const prefersDark = useSyncExternalStore(subscribeToSystemTheme, systemPrefersDark, () => false);
  const theme = resolveTheme(mode, prefersDark);

  useLayoutEffect(() => {
    document.documentElement.setAttribute('data-theme', theme);
  }, [theme]);

  // The other window changed its mode: follow it.
  useEffect(() => {
    const reread = (event: StorageEvent) => {
      if (event.key === modeKey || event.key === olderKey || event.key === null) {
        setModeState(storedMode(pageStorage()));
      }
    };
    window.addEventListener('storage', reread);
    return () => window.removeEventListener('storage', reread);
  }, []);

  useEffect(() => {
    onMode?.(mode);
  }, [mode, onMode]);

  const setMode = useCallback((next: Mode) => {
    storeMode(pageStorage(), next);
    setModeState(next);
  }, []);

  const value = useMemo(() => ({ theme, mode, setMode }), [theme, mode, setMode]);
  return <AppearanceContext.Provider value={value}>{children}</AppearanceContext.Provider>;
}

export function useAppearance(): Appearance {
  return useContext(AppearanceContext);
}

/** Cycles "Match my computer", "Light", "Dark". */
export function AppearanceButton() {
  const { mode, setMode } = useAppearance();
  const index = modes.findIndex((entry) => entry.mode === mode);
  const current = modes[index] ?? modes[0]!;
  const next = modes[(index + 1) % modes.length] ?? modes[0]!;
  const label = `Appearance: ${current.label}`;
  return (
    <Button variant="ghost" size="icon-sm" aria-label={label} title={label} onClick={() => setMode(next.mode)}>
      <Icon name={current.icon} />
    </Button>
  );
}
