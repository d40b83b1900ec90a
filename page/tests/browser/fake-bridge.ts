// The desktop program's end of the page's wire, for the built page in a plain browser. It is
// installed before the page's own script runs (Playwright's init script) and speaks the same
// DOM events as the program's injected script: it records every call, answers the commands it
// knows, and lets a test send events as the program would.
//
//   await context.addInitScript(installFakeBridge);
//   await page.evaluate(() => window.fakeBridge.emit('tray', 'record'));
//   const calls = await page.evaluate(() => window.fakeBridge.calls);

export interface BridgeCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeBridge {
  calls: BridgeCall[];
  /** The reply of each command this fake answers; a command without one is "not found". */
  answers: Record<string, unknown>;
  /** Calls that fail with the program's sentence: those of `cmd` whose arguments hold all of
   * `when` (a part of them, compared member by member), or all of them without `when`. */
  fails: { cmd: string; when?: Record<string, unknown>; error: string }[];
  /** Commands that are recorded but not answered (a program that stops before it replies)... */
  held: string[];
  /** ...until a test lets them through: answers the calls of `cmd` held so far, and no longer holds it. */
  release(cmd: string): void;
  /** Sends an event; `mine` false sends it as meant for the other window. */
  emit(event: string, payload?: unknown, mine?: boolean): void;
}

declare global {
  interface Window {
    fakeBridge: FakeBridge;
  }
}

/** Runs in the page: everything it needs is inside it. */
export function installFakeBridge(): void {
  const send = (message: unknown) =>
    document.dispatchEvent(new CustomEvent('quillon:native', { detail: JSON.stringify(message) }));
  // A whole status record, as the program sends it: the bridge object checks every reply.
  const status = {
    state: 'off',
    pausedUntil: null,
    waiting: false,
    signedOut: false,
    holding: false,
    sources: {},
    sentence: 'Quillon is off on this computer.',
    saving: false,
  };
  const waiting: { id: number; cmd: string; args: Record<string, unknown> }[] = [];
  const holds = (value: unknown, part: unknown): boolean =>
    typeof part !== 'object' || part === null
      ? value === part
      : typeof value === 'object' && value !== null &&
        Object.entries(part).every(([key, inner]) => holds((value as Record<string, unknown>)[key], inner));
  const answer = (id: number, cmd: string, args: Record<string, unknown>) => {
    const failing = bridge.fails.find((fail) => fail.cmd === cmd && holds(args, fail.when ?? {}));
    if (failing) send({ kind: 'reply', id, err: failing.error });
    else if (!Object.hasOwn(bridge.answers, cmd)) send({ kind: 'reply', id, err: `Command ${cmd} not found` });
    else send({ kind: 'reply', id, ok: bridge.answers[cmd] });
  };
  const bridge: FakeBridge = {
    calls: [],
    answers: {
      sources_signed_out: status,
      sources_signed_in: status,
      'plugin:window|set_theme': null,
      'plugin:event|emit_to': null,
      'plugin:event|listen': null,
      sign_in_open: null,
      // Nothing recorded: the app asks before it switches cortels or signs out.
      captures_held: 0,
      recording_state: { captures: [] },
    },
    fails: [],
    held: [],
    release: (cmd) => {
      bridge.held = bridge.held.filter((name) => name !== cmd);
      for (const call of waiting.filter((each) => each.cmd === cmd)) {
        waiting.splice(waiting.indexOf(call), 1);
        answer(call.id, cmd, call.args);
      }
    },
    emit: (event, payload = null, mine = true) => send({ kind: 'event', event, payload, mine }),
  };
  window.fakeBridge = bridge;
  document.addEventListener('quillon:call', (event) => {
    const message = JSON.parse((event as CustomEvent<string>).detail) as { id: number; cmd: string; args?: Record<string, unknown> };
    const args = message.args ?? {};
    bridge.calls.push({ cmd: message.cmd, args });
    if (bridge.held.includes(message.cmd)) {
      waiting.push({ id: message.id, cmd: message.cmd, args });
      return;
    }
    // The program answers later, never inside the call.
    setTimeout(() => {
      answer(message.id, message.cmd, args);
      if (!Object.hasOwn(bridge.answers, message.cmd)) return;
      // The program relays the page-to-page events it lets through to the window they name.
      if (message.cmd === 'plugin:event|emit_to' && args.target === 'main') {
        bridge.emit(String(args.event), args.payload ?? null);
      }
    });
  });
}
