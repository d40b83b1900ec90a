// The window operations the quick bar's page drives: the panel's size, focus and rest, its
// bubble, the talk key and the tray's requests, all over the bridge object.
import { queryMode, resolveTheme, storedMode } from '../../kit/appearance-start';
import { pageStorage } from '../../kit/storage';
import { subscription, type Unsubscribe } from '../../bridge/host';
import type { Native } from '../../bridge/native';
import type { PipSide } from '../../bridge/records';

export interface PipShell {
  avatar: (on: boolean) => Promise<void>;
  /** Hears the talk key: true when pressed, false when let go. */
  onKey: (listener: (down: boolean) => void) => Unsubscribe;
  /** Hears the tray's "Ask" entry. */
  onOpen: (listener: () => void) => Unsubscribe;
  /** Hears the tray's "Stop recording". */
  onStop: (listener: () => void) => Unsubscribe;
  fit: (width: number, height: number) => Promise<PipSide>;
  focus: () => Promise<void>;
  rest: () => Promise<void>;
  drag: () => Promise<void>;
  openInMain: (address: string) => Promise<void>;
}

/** Whether the panel is open, as the root keeps it for the snapshot of an ended session. */
export interface PanelMark {
  open: boolean;
}

/** The window was hidden while the theme may have changed in the main window; the page shows
 * the current one before it is seen again. */
function showCurrentTheme(): void {
  const mode = queryMode(location.search) ?? storedMode(pageStorage());
  const dark = window.matchMedia?.('(prefers-color-scheme: dark)').matches ?? false;
  document.documentElement.setAttribute('data-theme', resolveTheme(mode, dark));
}

export function pipShell(native: Native, panel: PanelMark): PipShell {
  return {
    avatar: async (on) => {
      await native.pipAvatar(on);
    },
    onKey: (listener) =>
      subscription(native.onPipKey, (down) => {
        if (down) showCurrentTheme();
        listener(down);
      }),
    onOpen: (listener) =>
      subscription<void>(native.onPipOpen, () => {
        showCurrentTheme();
        listener();
      }),
    onStop: (listener) =>
      subscription(native.onCommand, (command) => {
        if (command === 'stop-recording') listener();
      }),
    fit: (width, height) => {
      panel.open = true;
      return native.pipFit(width, height);
    },
    focus: async () => {
      await native.pipFocus();
    },
    rest: async () => {
      panel.open = false;
      await native.pipRest();
    },
    drag: native.pipDrag,
    openInMain: native.openInMain,
  };
}
