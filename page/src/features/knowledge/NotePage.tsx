// The page of one saved thing (a memory): what it says, where it came from, what it replaced,
// and what can be done with it.
import type { Answered } from '../../api/client';
import { ApiError } from '../../api/client';
import { AppIcon } from '../../domain/apps/apps';
import { relativeDay, shortDate, shortWeekdayDate } from '../../kit/format';
import { kindNames } from '../../kit/kinds';
import { linkHref, webLink } from '../../kit/links';
import { AreaTag } from '../../kit/people';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Tag } from '../../kit/ui/toggle';
import { AreaMover } from '../../domain/area-mover/mover';
import { useCortelData, useSlice } from '../../controller/controller';
import { rememberedView } from '../../kit/router';
import { KnowledgePage, RecordView, useRecord } from './record';
import './knowledge.css';

type MemoryPage = Answered<'getMemory'>;

const REMOVE_FAILED = 'Couldn’t remove this. Try again.';

export function NotePage({ id }: { id: string }) {
  const { client } = useCortelData();
  const record = useRecord((memoryId) => client.call('getMemory', { params: { id: memoryId } }), id);
  return (
    <RecordView view="Saved item" notHere="This saved item isn’t here" record={record}>
      {(page) => <MemoryView page={page} reload={record.reload} />}
    </RecordView>
  );
}

/** Where "Back" leads after the thing is gone: the remembered overview. */
function backTo(): string {
  return rememberedView() === 'home' ? '#/home' : '#/map';
}

/** A source's title, linking its address when that is a web address. */
function SourceTitle({ source }: { source: MemoryPage['memory']['source'] }) {
  const address = webLink(source.url);
  return (
    <span className="row source-title">
      <AppIcon app={source.app} size="sm" />
      {address ? (
        <a href={address} target="_blank" rel="noreferrer">
          {source.title}
        </a>
      ) : (
        <span>{source.title}</span>
      )}
    </span>
  );
}

function MemoryView({ page, reload }: { page: MemoryPage; reload: () => Promise<unknown> }) {
  const { client, clock } = useCortelData();
  const { ask: { ask } } = useSlice('knowledge');
  const { memory, history } = page;
  const older = history.filter((entry) => !entry.current && entry.memoryId !== memory.id);

  async function removeIt() {
    try {
      const { message } = await client.call('deleteMemory', { params: { id: memory.id } });
      toast(message);
      window.location.hash = backTo();
    } catch (error) {
      console.error('Quillon could not remove a saved item', error);
      toast.error((error instanceof ApiError && error.refusal) || REMOVE_FAILED);
    }
  }

  return (
    <KnowledgePage view="Saved item" className="note-page">
      <div className="row tags">
        <Tag>{kindNames[memory.kind]}</Tag>
        <AreaTag area={memory.area} />
        {memory.project && (
          <a href={`#/project/${encodeURIComponent(memory.project.id)}`}>
            <Tag>{memory.project.name}</Tag>
          </a>
        )}
      </div>
      <p className="memory-text">{memory.text}</p>
      <dl className="facts">
        <dt>Source</dt>
        <dd>
          <SourceTitle source={memory.source} />
        </dd>
        {memory.quote && (
          <>
            <dt>Quote</dt>
            <dd>
              <blockquote>{memory.quote}</blockquote>
            </dd>
          </>
        )}
        <dt>When</dt>
        <dd>
          {shortWeekdayDate(memory.recordedAt, clock)} · {relativeDay(memory.recordedAt, clock)}
        </dd>
        <dt>Who</dt>
        <dd>
          {memory.by.name} · {memory.originLabel}
        </dd>
      </dl>
      <section className="history">
        <h2>History</h2>
        <ul>
          <li>
            <p>{memory.text}</p>
            <span className="small muted">Since {shortWeekdayDate(memory.validFrom, clock)}</span>
          </li>
          {older.map((entry) => (
            <li key={entry.memoryId} className="was">
              <p>
                <s>{entry.text}</s>
              </p>
              <span className="small muted">
                Was true from {shortDate(entry.recordedAt, clock)}, replaced{' '}
                {relativeDay(entry.validTo ?? memory.recordedAt, clock)} ·{' '}
                <a href={linkHref(entry.source.link)}>{entry.source.title}</a>
              </span>
            </li>
          ))}
        </ul>
      </section>
      <div className="row actions">
        <Button
          variant="outline"
          size="sm"
          onClick={() => toast('Fix opens the sentence for editing. The old version stays in history.')}
        >
          Fix
        </Button>
        <Button variant="outline" size="sm" onClick={() => void ask(memory.text)}>
          Ask about this
        </Button>
        <Button asChild variant="outline" size="sm">
          <a href={`#/map?focus=${encodeURIComponent(memory.id)}`}>Show on map</a>
        </Button>
        <AreaMover
          what={{ kind: 'memory', id: memory.id, sourceId: memory.source.id }}
          area={memory.area}
          canMove={memory.canMove}
          reload={reload}
          leave={() => window.history.back()}
        />
        <Button variant="ghost" size="sm" onClick={() => void removeIt()}>
          Remove
        </Button>
      </div>
    </KnowledgePage>
  );
}
