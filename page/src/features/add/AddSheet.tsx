// The sheet that adds files, links, chat history, bookmarks and apps. What it reads waits in To
// check; the reading itself is the controller's.
import { useEffect, useRef, useState, type ChangeEvent, type DragEvent, type ReactNode } from 'react';
import type { UploadProvider, UploadState } from '../../api/records';
import { appOf } from '../../api/catalogue';
import { matchesUnfinished, uploadPercent } from '../../api/unfinished';
import { countPhrase } from '../../kit/format';
import { Icon } from '../../kit/icons';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '../../kit/ui/dialog';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '../../kit/ui/tabs';
import { useCortelData, useSlice } from '../../controller/controller';
import { useRoute } from '../../kit/router';
import { ImportRuns } from './ImportRuns';

export const IMPORT_SOURCES = [
  { id: 'bookmarks', kind: 'bookmarks', provider: null, name: 'Browser bookmarks', line: 'The bookmarks file you export from Chrome, Edge, Firefox or Safari', accept: '.html,.htm,text/html' },
  { id: 'obsidian', kind: 'notes_zip', provider: 'obsidian', name: 'Obsidian vault', line: 'Your vault folder, zipped', accept: '.zip,application/zip' },
  { id: 'notion', kind: 'notes_zip', provider: 'notion', name: 'Notion export', line: 'Exported as Markdown & CSV, as a zip', accept: '.zip,application/zip' },
] as const;

const CHAT_EXPORTS = [
  { app: 'gpt', provider: 'chatgpt' },
  { app: 'claude', provider: 'claude' },
] as const;
const EXPORT_FILES = '.zip,.json,application/zip,application/json';

/** A button that opens the file chooser. */
function ChooseFile({ accept, multiple = false, label, onFiles, variant = 'outline' }: { accept?: string; multiple?: boolean; label: ReactNode; onFiles: (files: File[]) => void; variant?: 'outline' | 'link' }) {
  const input = useRef<HTMLInputElement | null>(null);
  return (
    <>
      <input
        ref={input}
        type="file"
        hidden
        multiple={multiple}
        {...(accept ? { accept } : {})}
        onChange={(event: ChangeEvent<HTMLInputElement>) => {
          const files = [...(event.target.files ?? [])];
          event.target.value = '';
          if (files.length > 0) onFiles(files);
        }}
      />
      <Button variant={variant} size="xs" onClick={() => input.current?.click()}>
        {label}
      </Button>
    </>
  );
}

function FilesAndLinks() {
  const { areas, projects, company } = useCortelData();
  const { unfinished, resumeUpload, forgetUnfinished, ingestFile, ingestLink } = useSlice('add');
  const route = useRoute();
  const [chosen, setChosen] = useState<File[]>([]);
  const [areaId, setAreaId] = useState('');
  const [projectId, setProjectId] = useState('');
  const [projectFilter, setProjectFilter] = useState('');
  const [link, setLink] = useState('');
  const writable = areas.filter((area) => area.writable);
  const ordered = [...writable.filter((area) => area.mine), ...writable.filter((area) => !area.mine)];
  const files = unfinished.filter((entry) => entry.kind !== 'recording');

  const takeFiles = (given: File[]) => {
    const rest: File[] = [];
    for (const file of given) {
      const stopped = unfinished.find((entry) => matchesUnfinished(entry, file));
      if (stopped) void resumeUpload(stopped, file);
      else rest.push(file);
    }
    if (rest.length === 0) return;
    if (chosen.length === 0) {
      // A page of a project fills in that project and its area; a company cortel saves to the
      // person's own area unless they choose.
      const open = route.route === 'project' ? projects.find((project) => project.id === route.arg) : undefined;
      const own = company ? ordered.find((area) => area.mine) : undefined;
      setProjectId(open?.id ?? '');
      setAreaId(open?.area.id ?? own?.id ?? '');
    }
    setChosen((current) => [...current, ...rest]);
  };

  const resumeChosen = (entry: UploadState) => (given: File[]) => {
    const file = given[0]!;
    if (!matchesUnfinished(entry, file)) {
      toast(`That’s a different file. Choose ${entry.name} to carry on.`);
      return;
    }
    void resumeUpload(entry, file);
  };

  const inArea = projects.filter((project) => areaId === '' || project.area.id === areaId);
  const filter = projectFilter.trim().toLowerCase();
  const shownProjects = inArea.filter((project) => filter === '' || project.name.toLowerCase().includes(filter));
  const noArea = company && ordered.length === 0;

  const addChosen = () => {
    for (const file of chosen) {
      void ingestFile(file, { ...(areaId ? { areaId } : {}), ...(projectId ? { projectId } : {}) });
    }
    setChosen([]);
  };
  const addLink = () => {
    const address = link.trim();
    if (address === '') return;
    void ingestLink(address);
    setLink('');
  };

  return (
    <div className="stack">
      {files.map((entry) => (
        <div key={entry.key} className="row unfinished-row">
          <div className="stack">
            <b className="small">{entry.name}</b>
            <span className="tiny muted">Stopped at {uploadPercent(entry)}% when the page closed. Choose the file again to carry on.</span>
          </div>
          <ChooseFile label="Choose it again" onFiles={resumeChosen(entry)} />
          <Button variant="ghost" size="xs" onClick={() => forgetUnfinished(entry)}>
            Forget
          </Button>
        </div>
      ))}
      <div
        className="drop-zone"
        onDragOver={(event: DragEvent) => {
          event.preventDefault();
          event.dataTransfer.dropEffect = 'copy';
        }}
        onDrop={(event: DragEvent) => {
          event.preventDefault();
          takeFiles([...event.dataTransfer.files]);
        }}
      >
        <Icon name="upload" size="md" />
        <p className="small">
          Drop files here or <ChooseFile multiple variant="link" label="choose files" onFiles={takeFiles} />
        </p>
        <p className="tiny muted">PDF, Word, Excel, slides, notes or a recording</p>
      </div>
      {chosen.length > 0 && (
        <div className="stack chosen-files">
          <p className="small">{chosen.map((file) => file.name).join(', ')}</p>
          {noArea ? (
            <p className="small muted">There is no area you can save to here.</p>
          ) : (
            <label className="stack small">
              Put in
              <select
                className="field"
                aria-label="Put in"
                value={areaId}
                onChange={(event) => {
                  const next = event.target.value;
                  setAreaId(next);
                  if (projects.find((project) => project.id === projectId)?.area.id !== next) setProjectId('');
                }}
              >
                {!company && <option value="">No area</option>}
                {company && areaId === '' && <option value="">Pick an area</option>}
                {ordered.map((area) => (
                  <option key={area.id} value={area.id}>
                    {area.mine ? `🔒 ${area.name} · Only you` : area.name}
                  </option>
                ))}
              </select>
            </label>
          )}
          <label className="stack small">
            Project
            <input className="field" type="search" aria-label="Find a project" placeholder="Find a project" value={projectFilter} onChange={(event) => setProjectFilter(event.target.value)} />
            <select
              className="field"
              aria-label="Project"
              value={projectId}
              onChange={(event) => {
                const next = event.target.value;
                setProjectId(next);
                const project = projects.find((candidate) => candidate.id === next);
                if (project) setAreaId(project.area.id);
              }}
            >
              <option value="">No project</option>
              {shownProjects.map((project) => (
                <option key={project.id} value={project.id}>
                  {project.name}
                </option>
              ))}
            </select>
            {shownProjects.length === 0 && filter !== '' && <span className="tiny muted">No project by that name.</span>}
          </label>
          <Button size="sm" disabled={noArea || (company && areaId === '')} onClick={addChosen}>
            Add {countPhrase(chosen.length, 'file')}
          </Button>
        </div>
      )}
      <form
        className="row"
        onSubmit={(event) => {
          event.preventDefault();
          addLink();
        }}
      >
        <label className="stack small grow">
          Or paste a link
          <input className="field" type="url" placeholder="A web page, Google Doc or YouTube link" value={link} onChange={(event) => setLink(event.target.value)} />
        </label>
        <Button type="submit" size="sm" variant="outline">
          Add
        </Button>
      </form>
    </div>
  );
}

function ChatHistory() {
  const { ingestChatExport } = useSlice('add');
  return (
    <div className="stack">
      {CHAT_EXPORTS.map(({ app, provider }) => {
        const name = appOf(app).name;
        return (
          <div key={app} className="row">
            <div className="stack grow">
              <b className="small">{name}</b>
              <span className="tiny muted">The export file from {name}</span>
            </div>
            <ChooseFile accept={EXPORT_FILES} label="Choose file" onFiles={(files) => void ingestChatExport(files[0]!, provider as UploadProvider)} />
          </div>
        );
      })}
    </div>
  );
}

function BookmarksAndNotes({ onClose }: { onClose: () => void }) {
  const { importFile } = useSlice('add');
  return (
    <div className="stack">
      {IMPORT_SOURCES.map((source) => (
        <div
          key={source.id}
          className="row import-source"
          onDragOver={(event) => {
            event.preventDefault();
            event.dataTransfer.dropEffect = 'copy';
          }}
          onDrop={(event) => {
            event.preventDefault();
            const file = event.dataTransfer.files[0];
            if (file) void importFile(file, source.kind, source.provider);
          }}
        >
          <div className="stack grow">
            <b className="small">{source.name}</b>
            <span className="tiny muted">{source.line}</span>
          </div>
          <ChooseFile accept={source.accept} label="Choose file" onFiles={(files) => void importFile(files[0]!, source.kind, source.provider)} />
        </div>
      ))}
      <p className="tiny muted">
        Drop a file on its row or choose it. What Quillon finds waits in To check, one group per folder, and nothing is kept until you keep it.
      </p>
      <ImportRuns onClose={onClose} />
    </div>
  );
}

function Apps({ onClose }: { onClose: () => void }) {
  const { connectors, company } = useCortelData();
  const { connectApp } = useSlice('add');
  const shown = connectors.filter((connector) => {
    if (company && connector.status === 'off') return false;
    const reads = appOf(connector.app).reads;
    const connected = connector.status === 'ok' || connector.status === 'syncing';
    return !(connected && reads && (connector.items.trim() === '' || connector.items.trim() === '0'));
  });
  const stateLine = (connector: (typeof connectors)[number]) =>
    connector.status === 'ok' || connector.status === 'syncing'
      ? `Connected · ${connector.items}`
      : connector.status === 'bad'
        ? 'Needs you to sign in again'
        : connector.note || 'Not connected';
  return (
    <div className="stack">
      {company && <p className="small muted">Apps aren’t available in company cortels yet. Soon each person will connect their own.</p>}
      {shown.map((connector) => (
        <div key={connector.id} className="row">
          <div className="stack grow">
            <b className="small">{connector.name}</b>
            <span className="tiny muted">{stateLine(connector)}</span>
            {appOf(connector.app).reads && <span className="tiny muted">{appOf(connector.app).reads}</span>}
          </div>
          {connector.paused ? (
            <span className="tag">Paused</span>
          ) : connector.status === 'ok' || connector.status === 'syncing' ? (
            <span className="tag">Connected</span>
          ) : (
            !company && (
              <Button size="xs" variant="outline" onClick={() => void connectApp(connector.app)}>
                {connector.status === 'bad' ? 'Sign in again' : 'Connect'}
              </Button>
            )
          )}
        </div>
      ))}
      <p className="tiny muted">
        {company ? 'Disconnect an app in ' : 'More apps in '}
        <a href="#/settings/apps" onClick={onClose}>
          Your apps
        </a>
        .
      </p>
    </div>
  );
}

export function AddSheet() {
  const { addOpen, setAddOpen } = useSlice('add');
  const [tab, setTab] = useState('files');
  // Closing forgets the chosen files, area and project: the tabs start afresh next time.
  const [round, setRound] = useState(0);
  useEffect(() => {
    if (!addOpen) setRound((current) => current + 1);
  }, [addOpen]);
  const close = () => setAddOpen(false);
  return (
    <Dialog open={addOpen} onOpenChange={setAddOpen}>
      <DialogContent className="add-sheet" data-view="Add to your cortel" onOpenAutoFocus={(event) => event.preventDefault()}>
        <DialogTitle>Add to your cortel</DialogTitle>
        <DialogDescription>Your cortel reads it, saves what matters and remembers where each thing came from. Its guesses wait in To check.</DialogDescription>
        <Tabs key={round} value={tab} onValueChange={setTab}>
          <TabsList aria-label="What to add">
            <TabsTrigger value="files">Files and links</TabsTrigger>
            <TabsTrigger value="chats">Chat history</TabsTrigger>
            <TabsTrigger value="imports">Bookmarks and notes</TabsTrigger>
            <TabsTrigger value="apps">Apps</TabsTrigger>
          </TabsList>
          <TabsContent value="files">
            <FilesAndLinks />
          </TabsContent>
          <TabsContent value="chats">
            <ChatHistory />
          </TabsContent>
          <TabsContent value="imports">
            <BookmarksAndNotes onClose={close} />
          </TabsContent>
          <TabsContent value="apps">
            <Apps onClose={close} />
          </TabsContent>
        </Tabs>
      </DialogContent>
    </Dialog>
  );
}
