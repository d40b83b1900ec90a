// The window operations the quick bar's page drives: the panel's size, focus and rest, its
// bubble, the talk key and the tray's requests, all over the bridge object. The talk key and the
// tray's Ask go through one inbox for the page's whole life, which the shown view attaches to.
import { queryMode, resolveTheme, storedMode } from '../../kit/appearance-start';
import { pageStorage } from '../../kit/storage';
import { subscription, type Unsubscribe } from '../../bridge/host';
import type { Native } from '../../bridge/native';
import type { PipSide } from '../../bridge/records';
import { type Asked, type KeyListener, keyInbox } from './key-inbox';

export interface PipShell {
  avatar: (on: boolean) => Promise<void>;
  /** Hears the talk key and the tray's "Ask" for as long as the page runs, and tells the program
   * so, which holds a press that comes before (the page still loading) until then. */
  listen: () => Unsubscribe;
  /** Makes a view the one that acts on the talk key (true when pressed, false when let go) and on
   * the tray's "Ask"; a press held meanwhile reaches it first. */
  onKey: (listener: KeyListener) => Unsubscribe;
  /** A view leaves the press or Ask it took to the view after it. */
  handOn: (from: KeyListener, asked: Asked) => void;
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
  const inbox = keyInbox();
  return {
    avatar: async (on) => {
      await native.pipAvatar(on);
    },
    listen: () => {
      const stops = [
        subscription(native.onPipKey, (down) => {
          if (down) showCurrentTheme();
          inbox.key(down);
        }),
        subscription<void>(native.onPipOpen, () => {
          showCurrentTheme();
          inbox.open();
        }),
      ];
      return () => stops.forEach((stop) => stop());
    },
    onKey: inbox.attach,
    handOn: inbox.handOn,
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
