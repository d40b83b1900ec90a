// The page of one document or other source: what sort of thing it is, its original file or its
// address, and what the cortel took from it. A meeting's document opens the meeting's own page.
import type { ReactNode } from 'react';
import type { Answered } from '../../api/client';
import type { AreaRef } from '../../api/records';
import { appOf } from '../../api/catalogue';
import { AppIcon } from '../../domain/apps/apps';
import { relativeDay, shortDate, withoutPrefix } from '../../kit/format';
import { webLink } from '../../kit/links';
import { Button } from '../../kit/ui/button';
import { AreaMover } from '../../domain/area-mover/mover';
import { useCortelData, useSlice } from '../../controller/controller';
import { askTitle, documentType, isCurrent } from './facts';
import { downloadOriginal, openInBrowser, openOriginal } from '../../domain/originals';
import { KnowledgePage, RecordView, useRecord } from './record';
import './knowledge.css';

type DocumentPage = Answered<'getDocument'>;

/** The document a meeting's page stands for: it can move with the meeting. */
export interface DocumentFile {
  sourceId: string;
  area: AreaRef | null;
  canMove: boolean;
  reload: () => Promise<unknown>;
}

export interface DocPageProps {
  id: string;
  /** Draws a meeting's page, for a document that is a recording. */
  meeting: (props: { id: string; t: string | null; file: DocumentFile }) => ReactNode;
}

export function DocPage({ id, meeting }: DocPageProps) {
  const { client } = useCortelData();
  const record = useRecord((sourceId) => client.call('getDocument', { params: { id: sourceId } }), id);
  return (
    <RecordView view="Document" notHere="This document isn’t here" record={record}>
      {(page) => {
        const { link } = page.source;
        if (link.kind === 'meeting') {
          const file = { sourceId: page.document.sourceId, area: page.document.area ?? null, canMove: page.document.canMove, reload: record.reload };
          return meeting({ id: link.recordingId, t: null, file });
        }
        return <DocumentView page={page} reload={record.reload} />;
      }}
    </RecordView>
  );
}

function DocumentView({ page, reload }: { page: DocumentPage; reload: () => Promise<unknown> }) {
  const { client, clock } = useCortelData();
  const { ask: { ask } } = useSlice('knowledge');
  const { document, original, memories } = page;
  const current = memories.filter(isCurrent);
  const ended = memories.filter((memory) => !isCurrent(memory));
  const address = webLink(document.url);
  return (
    <KnowledgePage view="Document" className="doc-page">
      <header className="row doc-head">
        <AppIcon app={document.app} size="lg" />
        <div>
          <h1>{withoutPrefix(document.title)}</h1>
          <div className="small muted">
            {documentType(document)} in {appOf(document.app).name}
            {current.length > 0 && ` · last used ${relativeDay(document.at, clock)}`}
          </div>
        </div>
      </header>
      <div className="row actions">
        {original ? (
          <>
            <Button size="sm" onClick={() => void openOriginal(client, original.objectId)}>
              Open file
            </Button>
            <Button variant="outline" size="sm" onClick={() => void downloadOriginal(client, original.objectId)}>
              Download
            </Button>
          </>
        ) : (
          address && (
            <Button size="sm" onClick={() => openInBrowser(address)}>
              {document.openLabel}
            </Button>
          )
        )}
        <Button variant="outline" size="sm" onClick={() => void ask(askTitle(document.title))}>
          Ask about it
        </Button>
        {document.area && (
          <AreaMover
            what={{ kind: 'source', id: document.sourceId }}
            area={document.area}
            canMove={document.canMove}
            line="Moves the file and what your cortel took from it"
            reload={reload}
            leave={() => window.history.back()}
          />
        )}
      </div>
      <section>
        <h2>What your cortel took from it</h2>
        {current.length === 0 ? (
          <p className="muted">Nothing saved from it yet. Your AI tools can still search it.</p>
        ) : (
          <ul className="took">
            {current.map((memory) => (
              <li key={memory.id}>
                <a className="lrow" href={`#/note/${encodeURIComponent(memory.id)}`}>
                  <span>{memory.text}</span>
                  <span className="small faint">
                    {relativeDay(memory.recordedAt, clock)} · {memory.originLabel}
                  </span>
                </a>
              </li>
            ))}
          </ul>
        )}
      </section>
      {ended.length > 0 && (
        <section>
          <h2>No longer true</h2>
          <ul className="took">
            {ended.map((memory) => (
              <li key={memory.id} className="lrow was">
                <s>{memory.text}</s>
                <span className="small faint">
                  {memory.validTo ? `Until ${shortDate(memory.validTo, clock)}` : 'Replaced'} · {memory.originLabel}
                </span>
              </li>
            ))}
          </ul>
        </section>
      )}
    </KnowledgePage>
  );
}
