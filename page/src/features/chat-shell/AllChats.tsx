// All chats: every kept chat, searched by its title and filtered by project, in day groups.
import { useEffect, useState } from 'react';
import { useChatList } from './chat-list';
import type { Conversation } from '../../api/records';
import { EmptyState } from '../../kit/empty';
import { relativeDay } from '../../kit/format';
import { Icon } from '../../kit/icons';
import { Button } from '../../kit/ui/button';
import { Menu, MenuContent, MenuItem, MenuTrigger } from '../../kit/ui/menu';
import { useCortelData, useSlice } from '../../controller/controller';
import { ChatRowMenu } from './ChatDialogs';
import { ALL_CHATS_LIMIT, type ChatFilter, groupByDay, SEARCH_WAIT_MS, shownChats } from './chats';
import { useShell } from './context';
import { FailureCard } from './FailureCard';
import { ProjectMark } from './ProjectMark';

const SEARCH_MAX = 200;

/** The text typed, taken once typing has rested for a moment, trimmed. */
function useSettled(text: string): string {
  const [settled, setSettled] = useState(text.trim());
  useEffect(() => {
    const timer = setTimeout(() => setSettled(text.trim()), SEARCH_WAIT_MS);
    return () => clearTimeout(timer);
  }, [text]);
  return settled;
}

function ChatRow({ chat }: { chat: Conversation }) {
  const { shell } = useShell();
  const { projects, clock } = useCortelData();
  const project = chat.project && projects.find((candidate) => candidate.id === chat.project!.id);
  return (
    <li className="cs-chat-row">
      <button type="button" className="cs-chat-open" onClick={() => void shell.openConversation(chat.id)}>
        <span className="cs-chat-title">{chat.title}</span>
        <span className="tiny muted cs-chat-meta">
          {project ? <ProjectMark project={project} /> : null}
          {chat.project ? chat.project.name : 'Everything'} · {relativeDay(chat.updatedAt, clock)}
        </span>
      </button>
      <ChatRowMenu chat={chat} />
    </li>
  );
}

export function AllChats() {
  const { shell } = useShell();
  const { client, projects, clock } = useCortelData();
  const { ask: { chatsVersion } } = useSlice('chat-shell');
  const [text, setText] = useState('');
  const [filter, setFilter] = useState<ChatFilter>({ kind: 'all' });
  const q = useSettled(text);
  const projectId = filter.kind === 'project' ? filter.projectId : undefined;
  const fresh = useChatList(client, { limit: ALL_CHATS_LIMIT, ...(q === '' ? {} : { q }), ...(projectId ? { projectId } : {}) }, chatsVersion, 'all chats');
  const filterName =
    filter.kind === 'all' ? 'All chats' : filter.kind === 'global' ? 'Everything' : (projects.find((p) => p.id === filter.projectId)?.name ?? 'All chats');
  const narrowed = q !== '' || filter.kind !== 'all';

  let body;
  if (fresh.error !== undefined) {
    body = <FailureCard what="your chats" error={fresh.error} retry={fresh.retry} />;
  } else if (!fresh.chats) {
    body = <p className="small muted">Loading chats…</p>;
  } else {
    const shown = shownChats(fresh.chats, filter);
    body =
      shown.length === 0 ? (
        narrowed ? (
          <EmptyState mood="look" title="No chats match" line="Try another word, or another project." />
        ) : (
          <EmptyState title="No chats yet" line="Ask something to start one." />
        )
      ) : (
        <>
          {groupByDay(shown, clock).map(({ group, chats }) => (
            <section key={group} className="cs-day" aria-label={group}>
              <h2 className="section-label">{group}</h2>
              <ul className="cs-chat-list">
                {chats.map((chat) => (
                  <ChatRow key={chat.id} chat={chat} />
                ))}
              </ul>
            </section>
          ))}
          {fresh.chats.length === ALL_CHATS_LIMIT && (
            <p className="small muted cs-limit">
              Showing your latest {ALL_CHATS_LIMIT} chats. Search to find an older one.
            </p>
          )}
        </>
      );
  }

  return (
    <div className="cs-page" data-view="All chats">
      <header className="cs-page-head">
        <h1>All chats</h1>
        <Button size="sm" onClick={() => shell.newChat()}>
          <Icon name="plus" size="sm" /> New chat
        </Button>
      </header>
      <div className="cs-tools">
        <label className="cs-search">
          <Icon name="search" size="sm" />
          <input
            className="field"
            type="search"
            placeholder="Search your chats"
            aria-label="Search your chats"
            maxLength={SEARCH_MAX}
            value={text}
            onChange={(event) => setText(event.target.value)}
          />
        </label>
        <Menu>
          <MenuTrigger asChild>
            <Button variant="outline" size="sm" aria-label={`Showing ${filterName}. Change which chats are listed`}>
              <Icon name="filter" size="sm" /> {filterName}
            </Button>
          </MenuTrigger>
          <MenuContent align="end">
            <MenuItem onSelect={() => setFilter({ kind: 'all' })}>All chats</MenuItem>
            <MenuItem onSelect={() => setFilter({ kind: 'global' })}>Everything</MenuItem>
            {projects.map((project) => (
              <MenuItem key={project.id} onSelect={() => setFilter({ kind: 'project', projectId: project.id })}>
                <ProjectMark project={project} /> {project.name}
              </MenuItem>
            ))}
          </MenuContent>
        </Menu>
      </div>
      <div className="cs-page-body">{body}</div>
    </div>
  );
}
