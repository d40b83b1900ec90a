// The "New chat" hint names the keys that reach the page. On the desktop the talk key is taken
// by the program's own grab before the page sees it, so Alt+Space is named only while the talk
// key is another key.
import { keyCaps } from '../../kit/key-label';
import { ASK_KEY } from '../../kit/quick-keys';

export function newChatHint(talkKey: string | null): string {
  const same = talkKey !== null && keyCaps(talkKey)?.join('+') === keyCaps(ASK_KEY)?.join('+');
  return same ? 'New chat (Ctrl+K)' : `New chat (Ctrl+K, ${ASK_KEY})`;
}
