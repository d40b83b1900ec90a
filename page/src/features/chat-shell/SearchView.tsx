// Search: a question about everything saved, asked in a new chat, over the newest saved items.
import { useState, type FormEvent } from 'react';
import { EmptyState } from '../../kit/empty';
import { relativeDay } from '../../kit/format';
import { Icon } from '../../kit/icons';
import { Button } from '../../kit/ui/button';
import { useCortelData } from '../../controller/controller';
import { useShell } from './context';
import { savedItemTarget } from './targets';

const RECENTLY_SAVED = 8;

export function SearchView() {
  const { shell } = useShell();
  const { memories, clock } = useCortelData();
  const [text, setText] = useState('');
  const newest = memories
    .filter((memory) => memory.state === 'active')
    .sort((a, b) => b.recordedAt.localeCompare(a.recordedAt))
    .slice(0, RECENTLY_SAVED);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const question = text.trim();
    if (question === '') return;
    void shell.askInNewChat(question);
  };
  return (
    <div className="cs-page" data-view="Search">
      <header className="cs-page-head">
        <h1>Search</h1>
      </header>
      <form className="cs-tools" onSubmit={submit} aria-label="Search everything you have saved">
        <label className="cs-search">
          <Icon name="search" size="sm" />
          <input className="field" placeholder="Search your cortel" aria-label="Search your cortel" value={text} onChange={(event) => setText(event.target.value)} />
        </label>
        <Button type="submit" size="sm" disabled={text.trim() === ''}>
          Search
        </Button>
      </form>
      <section className="cs-page-body" aria-label="Saved recently">
        <h2 className="section-label">Saved recently</h2>
        {newest.length === 0 ? (
          <EmptyState title="Nothing saved yet" line="What you save shows up here." />
        ) : (
          <ul className="cs-chat-list">
            {newest.map((memory) => (
              <li key={memory.id} className="cs-chat-row">
                <button type="button" className="cs-chat-open" onClick={() => shell.openArtifact(savedItemTarget(memory))}>
                  <span className="cs-chat-title">{memory.text}</span>
                  <span className="tiny muted">
                    {memory.originLabel} · {relativeDay(memory.recordedAt, clock)}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}
