// The chat beside the view: the answers so far and the ask box under them.
import { useEffect, useState } from 'react';
import { Icon } from '../../kit/icons';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { AskBox } from '../../domain/ask-box/AskBox';
import { ChatRows } from '../../domain/chat-rows/ChatRows';
import { useCortelData, useSlice } from '../../controller/controller';
import { readAloudPlayer } from '../../domain/read-aloud';
import { useRoute } from '../../kit/router';
import { EmptyChat } from './EmptyChat';

/** `openAdd` opens the add sheet, which the shell holds. */
export function ChatPanel({ openAdd }: { openAdd: () => void }) {
  const { client } = useCortelData();
  const { newChat, setChatOpen, chat } = useSlice('ask');
  const route = useRoute();
  const [player] = useState(() => readAloudPlayer(client));
  useEffect(() => () => void player.stop(), [player]);
  const readAloud = (askId: string) =>
    void player.read(askId).catch((error: unknown) => toast.error(error instanceof Error ? error.message : 'Couldn’t read the answer aloud.'));
  return (
    <div className="chat-panel" data-view="Ask or save">
      <header className="chat-head">
        <h2 className="section-label">Ask or save</h2>
        <span className="header-space" />
        {chat.length > 0 && (
          <Button variant="ghost" size="xs" onClick={newChat}>
            New chat
          </Button>
        )}
        <Button variant="ghost" size="icon-xs" aria-label="Close" onClick={() => setChatOpen(false)}>
          <Icon name="x" size="xs" />
        </Button>
      </header>
      <ChatRows empty={<EmptyChat onAdd={openAdd} />} readAloud={readAloud} onMapPage={route.route === 'map'} />
      <AskBox id="box" />
    </div>
  );
}
