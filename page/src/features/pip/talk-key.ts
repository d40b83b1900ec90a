// The talk key in the quick bar: a tap opens it, the next tap closes it, and a press held a
// moment records speech into the ask box until it is let go. Key repeats while it is down are
// ignored.

/** A press held this long records speech. */
export const HOLD_MS = 550;

export interface TalkKeyActions {
  isOpen: () => boolean;
  /** Opens the card, focuses the box and asks for the window in front. */
  openAsking: () => void;
  close: () => void;
  focus: () => void;
  stopReading: () => void;
  /** Starts speech into the box and shows the "Let go of … to finish" hint. */
  startHold: () => void;
  /** Stops speech (its words go into the box) and clears the hint. */
  endHold: () => void;
}

export interface TalkKey {
  key: (down: boolean) => void;
  /** Whether the key is down now. */
  held: () => boolean;
  dispose: () => void;
}

export function talkKey(actions: TalkKeyActions, timers: { set: typeof setTimeout; clear: typeof clearTimeout } = { set: setTimeout, clear: clearTimeout }): TalkKey {
  // Called as methods of `timers`, the browser's own setTimeout and clearTimeout refuse to run
  // ("Illegal invocation"): a held key then only opened the card. They are called on their own.
  const { set, clear } = timers;
  let down = false;
  let holding = false;
  let closes = false;
  let timer: ReturnType<typeof setTimeout> | null = null;

  function press(): void {
    if (down) return;
    actions.stopReading();
    down = true;
    closes = actions.isOpen();
    if (!closes) actions.openAsking();
    timer = set(() => {
      timer = null;
      holding = true;
      actions.startHold();
    }, HOLD_MS);
  }

  function release(): void {
    if (!down) return;
    if (timer !== null) clear(timer);
    timer = null;
    down = false;
    if (holding) {
      holding = false;
      actions.endHold();
      actions.focus();
    } else if (closes) actions.close();
  }

  return {
    key: (pressed) => (pressed ? press() : release()),
    held: () => down,
    dispose: () => {
      if (timer !== null) clear(timer);
      timer = null;
    },
  };
}
