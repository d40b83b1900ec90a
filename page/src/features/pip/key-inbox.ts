// The talk key and the tray's Ask as the quick bar's page hears them for as long as it runs. The
// view that acts on them changes (the session being checked, signed out, signed in), and a view
// hears them only once it is shown and its listener is in place: a press that comes between two
// views, or one that a view leaves to the next (the session was found meanwhile), is held and
// reaches the next view first. Each press reaches one view once.

/** What a view does with the talk key (true: pressed, false: let go) and with the tray's Ask. */
export interface KeyListener {
  key: (down: boolean) => void;
  open: () => void;
}

export type Asked = 'key' | 'open';

export interface KeyInbox {
  /** The talk key as the program sends it. */
  key: (down: boolean) => void;
  /** The tray's Ask. */
  open: () => void;
  /** Makes `listener` the view that acts now; what was held reaches it first. Gives the function
   * that lets it go. */
  attach: (listener: KeyListener) => () => void;
  /** The view `from` took a press or an Ask and leaves it to the view after it, which acts on it:
   * the one that listens now when `from` has gone already, else the next to come. */
  handOn: (from: KeyListener, asked: Asked) => void;
}

export function keyInbox(): KeyInbox {
  let listener: KeyListener | null = null;
  let down = false;
  let held: Asked | null = null;

  /** What was held goes to the view that listens now, as the key stands. */
  function deliver(): void {
    const asked = held;
    if (!listener || asked === null) return;
    held = null;
    if (asked === 'key') {
      listener.key(true);
      if (!down) listener.key(false);
    } else listener.open();
  }

  return {
    key: (pressed) => {
      const repeat = pressed && down;
      down = pressed;
      if (listener) listener.key(pressed);
      // Held until a view listens: one press however often it repeats, let go or not, as the
      // key stands when the view comes.
      else if (pressed && !repeat) held = 'key';
    },
    open: () => {
      if (listener) listener.open();
      else held ??= 'open';
    },
    attach: (next) => {
      listener = next;
      deliver();
      return () => {
        if (listener === next) listener = null;
      };
    },
    handOn: (from, asked) => {
      held = asked;
      if (listener === from) listener = null;
      else deliver();
    },
  };
}
