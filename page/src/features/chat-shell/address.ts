// What an address fragment asks of the chat-first shell, which keeps no routes of its own: it
// reads the fragment as the classic router would, acts, and removes it.
import { routeOf } from '../../kit/router';
import type { PanelItem } from './panel';

export const CLOSE_SETTINGS = '#/shell-close-settings';

export type FragmentAction =
  | { kind: 'none' }
  | { kind: 'closeSettings' }
  | { kind: 'open'; item: PanelItem }
  | { kind: 'settings'; tab: string | null; sub: string | null }
  | { kind: 'ask'; question: string }
  | { kind: 'unknown'; fragment: string };

export function fragmentAction(hash: string): FragmentAction {
  if (hash === '' || hash === '#' || hash === '#/') return { kind: 'none' };
  if (hash === CLOSE_SETTINGS) return { kind: 'closeSettings' };
  const { route, arg, sub, q } = routeOf(hash, '');
  const open = (item: PanelItem): FragmentAction => ({ kind: 'open', item });
  switch (route) {
    case 'map':
    case 'home':
    case 'list':
      return open({ kind: 'cortel', view: q.view ?? null, focus: q.focus ?? null });
    case 'doc':
    case 'note':
      if (arg !== undefined) return open({ kind: route, id: arg });
      break;
    case 'project':
      if (arg !== undefined) return open({ kind: 'project', id: arg });
      break;
    case 'meeting':
      if (arg !== undefined) return open({ kind: 'meeting', id: arg, t: q.t ?? null });
      break;
    case 'meetings':
    case 'check':
      return open({ kind: route });
    case 'settings':
      return { kind: 'settings', tab: arg ?? null, sub: sub ?? null };
    case 'search':
      return { kind: 'ask', question: (q.q ?? '').trim() };
  }
  return { kind: 'unknown', fragment: hash.replace(/^#\/?/, '') };
}

/** Takes the fragment off the address, keeping its path and query, without a new history entry. */
export function dropFragment(): void {
  const { pathname, search } = window.location;
  window.history.replaceState(window.history.state, '', `${pathname}${search}`);
}
