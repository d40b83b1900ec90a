// An accelerator such as "Alt+Space" drawn as key caps, with the names a Linux keyboard shows.
// It reads the texts the program's own reader of accelerators takes: modifier names and one key,
// joined by "+", in any case, with cross-platform names ("CommandOrControl") and the page's key
// code names ("KeyK", "Digit1").

const modifiers: Record<string, string> = {
  shift: 'Shift',
  ctrl: 'Ctrl',
  control: 'Ctrl',
  commandorcontrol: 'Ctrl',
  cmdorctrl: 'Ctrl',
  command: 'Ctrl',
  cmd: 'Ctrl',
  alt: 'Alt',
  option: 'Alt',
  altgr: 'Alt',
  super: 'Super',
  meta: 'Super',
  win: 'Super',
};

/** Modifiers are shown in this order whatever order the text gives them. */
const modifierOrder = ['Ctrl', 'Alt', 'Shift', 'Super'];

const keys: Record<string, string> = {
  space: 'Space', ' ': 'Space',
  enter: 'Enter', return: 'Enter',
  tab: 'Tab',
  escape: 'Esc', esc: 'Esc',
  backspace: 'Backspace',
  delete: 'Delete', del: 'Delete',
  insert: 'Insert', ins: 'Insert',
  home: 'Home', end: 'End',
  pageup: 'Page Up', pagedown: 'Page Down',
  up: '↑', arrowup: '↑', down: '↓', arrowdown: '↓',
  left: '←', arrowleft: '←', right: '→', arrowright: '→',
  minus: '-', '-': '-',
  equal: '=', '=': '=',
  plus: '+', '+': '+',
  bracketleft: '[', '[': '[',
  bracketright: ']', ']': ']',
  backslash: '\\', '\\': '\\',
  semicolon: ';', ';': ';',
  quote: "'", "'": "'",
  backquote: '`', '`': '`',
  comma: ',', ',': ',',
  period: '.', '.': '.',
  slash: '/', '/': '/',
};

function keyName(token: string): string | null {
  const lower = token.toLowerCase();
  if (Object.hasOwn(keys, lower)) return keys[lower] ?? null;
  if (/^[a-z0-9]$/.test(lower)) return lower.toUpperCase();
  const code = /^(key([a-z])|digit([0-9])|numpad([0-9])|f([1-9]|1[0-9]|2[0-4]))$/.exec(lower);
  if (!code) return null;
  if (code[2]) return code[2].toUpperCase();
  if (code[3]) return code[3];
  if (code[4]) return `Num ${code[4]}`;
  return `F${code[5]}`;
}

/** Splits on "+", where a "+" right after another one (or alone at the end) is the key itself. */
function tokens(text: string): string[] {
  const parts: string[] = [];
  let start = 0;
  for (let at = 0; at < text.length; at += 1) {
    if (text[at] !== '+' || at === start) continue;
    parts.push(text.slice(start, at));
    start = at + 1;
  }
  parts.push(text.slice(start));
  return parts.map((part) => (part === '+' ? part : part.trim()));
}

/** The caps of an accelerator, modifiers first; null when it is not one (no key, two keys, an
 * unknown name). */
export function keyCaps(accelerator: string): string[] | null {
  if (accelerator.trim() === '') return null;
  const held = new Set<string>();
  let key: string | null = null;
  for (const token of tokens(accelerator)) {
    const modifier = modifiers[token.toLowerCase()];
    if (modifier) {
      held.add(modifier);
      continue;
    }
    const name = keyName(token);
    if (name === null || key !== null) return null;
    key = name;
  }
  if (key === null) return null;
  return [...modifierOrder.filter((name) => held.has(name)), key];
}

/** The accelerator as key caps; text the reader does not take is shown as it is. */
export function KeyLabel({ accelerator }: { accelerator: string }) {
  const caps = keyCaps(accelerator);
  if (!caps) return <span className="key-label">{accelerator}</span>;
  return (
    <span className="key-label" aria-label={caps.join('+')}>
      {caps.map((cap, index) => (
        <kbd key={index}>{cap}</kbd>
      ))}
    </span>
  );
}
