// The chat-first shell of the signed-in window (when the session's `chat_shell` flag is on). Its
// own layout is still to come.
import { ViewToCome } from '../../shell/placeholder';

export function ChatFirstShell() {
  return <ViewToCome title="Chat" />;
}
