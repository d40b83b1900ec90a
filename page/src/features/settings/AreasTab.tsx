// "Areas & projects": the cortel's areas with their projects, exporting and deleting an area or
// the whole cortel, a new project, and deleting what was saved in a window of time.
import { useId, useState } from 'react';
import type { ApiClient } from '../../api/client';
import type { Area } from '../../api/records';
import { TypedConfirm } from '../../kit/confirm';
import { countPhrase } from '../../kit/format';
import { webLink } from '../../kit/links';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Menu, MenuContent, MenuItem, MenuTrigger } from '../../kit/ui/menu';
import { AreaChoice, orderedAreas, startingArea } from './area-choice';
import { DeleteByTime } from './DeleteByTime';
import { reloadAfterChange } from './reload';
import { Field, FormSheet, PLAIN_FAILURE, failureText } from './parts';
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

const EXPORT_POLL_MS = 1000;

/** Starts an export and follows it until it ends; offers its download when it has one. */
async function exportNow(client: ApiClient, area: Area | null): Promise<void> {
  toast('Export started. A download link arrives by email.');
  try {
    let current = await client.call('startExport', { body: area ? { scope: 'area', areaId: area.id } : { scope: 'cortel' } });
    while (current.status === 'queued' || current.status === 'running') {
      await new Promise((done) => setTimeout(done, EXPORT_POLL_MS));
      current = await client.call('getExport', { params: { id: current.id } });
    }
    // Only a web address is opened: the service's answer is not trusted to name a program.
    const link = webLink(current.url);
    if (current.status === 'done' && link) {
      toast.success(`${area?.name ?? 'Your cortel'} is ready to download`, {
        duration: Infinity,
        action: { label: 'Download', onClick: () => window.open(link, '_blank', 'noopener,noreferrer') },
      });
    }
  } catch (error) {
    console.error('Quillon could not export', error);
    toast.error(failureText(error));
  }
}

export function AreasTab({ client, company, session, cortel, host }: SettingsTabProps) {
  const [deleting, setDeleting] = useState<Area | null>(null);
  const [deletingCortel, setDeletingCortel] = useState(false);
  const [newProject, setNewProject] = useState(false);
  const [busy, setBusy] = useState(false);
  const areas = orderedAreas(cortel.areas);
  const lead = `The big parts of your cortel, and the work inside them.${company ? ' Who can see each area is set in Company.' : ''}`;

  async function deleteArea(area: Area) {
    setBusy(true);
    try {
      const answer = await cortel.deleteArea(area.id);
      toast.success(answer.message);
      setDeleting(null);
    } catch (error) {
      console.error('Quillon could not delete an area', error);
      toast.error(PLAIN_FAILURE);
    } finally {
      setBusy(false);
    }
  }

  async function deleteCortel(typed: string) {
    setBusy(true);
    try {
      const answer = await client.call('deleteCortel', { body: { confirm: typed } });
      toast.success(answer.message);
      setDeletingCortel(false);
      // On the desktop the window signs out; the web site shows the service's sentence and stays.
      if (host.signedOut) cortel.leave();
    } catch (error) {
      console.error('Quillon could not delete the cortel', error);
      toast.error(PLAIN_FAILURE);
    } finally {
      setBusy(false);
    }
  }

  return (
    <TabPage title="Areas & projects" lead={lead}>
      <div className="settings-tiles">
        {areas.map((area) => (
          <div key={area.id} className="settings-card" data-area={area.slug}>
            <div className="settings-command">
              <strong style={{ flex: 1 }}>{area.name}</strong>
              <Menu>
                <MenuTrigger asChild>
                  <Button variant="ghost" size="icon-xs" aria-label={`More for ${area.name}`}>
                    ⋯
                  </Button>
                </MenuTrigger>
                <MenuContent>
                  <MenuItem onSelect={() => void exportNow(client, area)}>Export this area</MenuItem>
                  {!(area.mine && area.visibility === 'private') && (
                    <MenuItem destructive onSelect={() => setDeleting(area)}>
                      Delete this area
                    </MenuItem>
                  )}
                </MenuContent>
              </Menu>
            </div>
            <span className="settings-note">{countPhrase(area.counts.memories, 'thing')} saved</span>
            {area.description && <span className="settings-note">{area.description}</span>}
            <ProjectLinks projects={cortel.projects.filter((project) => project.area.id === area.id)} />
          </div>
        ))}
      </div>
      <div className="settings-strip">
        <Button variant="outline" size="sm" onClick={() => toast('New area')}>
          New area
        </Button>
        <Button variant="outline" size="sm" onClick={() => setNewProject(true)}>
          New project
        </Button>
        <Button variant="outline" size="sm" onClick={() => void exportNow(client, null)}>
          Export everything
        </Button>
        <Button variant="destructive" size="sm" onClick={() => setDeletingCortel(true)}>
          Delete this cortel
        </Button>
      </div>
      <DeleteByTime client={client} clock={{ now: Date.now(), timeZone: session.timeZone }} reload={() => reloadAfterChange(cortel.reloadAll)} />
      {deleting && (
        <TypedConfirm
          open
          onOpenChange={(open) => !open && setDeleting(null)}
          title={`Delete ${deleting.name}?`}
          body={`Everything saved in ${deleting.name} is deleted, from your cortel and from every AI tool. This can’t be undone.`}
          action="Delete"
          busy={busy}
          onConfirm={() => void deleteArea(deleting)}
        />
      )}
      <TypedConfirm
        open={deletingCortel}
        onOpenChange={setDeletingCortel}
        title={`Delete ${session.cortel.name}?`}
        body="Everything is deleted and its key is destroyed. Backups are gone within 30 days. This can’t be undone."
        word={session.cortel.name}
        action="Delete"
        busy={busy}
        onConfirm={(typed) => void deleteCortel(typed)}
      />
      <NewProjectSheet open={newProject} onOpenChange={setNewProject} company={company} areas={cortel.areas} add={cortel.addProject} />
    </TabPage>
  );
}

function ProjectLinks({ projects }: { projects: SettingsTabProps['cortel']['projects'] }) {
  if (projects.length === 0) return <span className="settings-note">No projects</span>;
  return (
    <ul className="settings-links">
      {projects.map((project) => (
        <li key={project.id}>
          <a href={`#/project/${project.id}`}>{project.name}</a> <span className="settings-note">{project.status}</span>
        </li>
      ))}
    </ul>
  );
}

function NewProjectSheet({
  open,
  onOpenChange,
  company,
  areas,
  add,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  company: boolean;
  areas: readonly Area[];
  add: SettingsTabProps['cortel']['addProject'];
}) {
  const [name, setName] = useState('');
  const [summary, setSummary] = useState('');
  const [areaId, setAreaId] = useState(() => startingArea(areas, company));
  const [busy, setBusy] = useState(false);
  const ids = { name: useId(), summary: useId() };

  async function save() {
    setBusy(true);
    try {
      const answer = await add({ areaId, name: name.trim(), ...(summary.trim() ? { summary: summary.trim() } : {}) });
      toast.success(`Added ${answer.project.name} to ${answer.project.area.name}`);
      setName('');
      setSummary('');
      onOpenChange(false);
    } catch (error) {
      console.error('Quillon could not add a project', error);
      toast.error(failureText(error));
    } finally {
      setBusy(false);
    }
  }

  return (
    <FormSheet
      open={open}
      onOpenChange={onOpenChange}
      title="New project"
      line="Your AI tools can catch up on it by name, and what you save can go in it."
      foot={
        <Button disabled={busy || name.trim() === '' || areaId === ''} onClick={() => void save()}>
          Save
        </Button>
      }
    >
      <Field label="Name" id={ids.name}>
        <input id={ids.name} className="field" placeholder="Spring launch" value={name} onChange={(event) => setName(event.target.value)} />
      </Field>
      <AreaChoice areas={areas} company={company} value={areaId} onChange={setAreaId} />
      <Field label="What it is (optional)" id={ids.summary}>
        <input id={ids.summary} className="field" placeholder="One or two lines your AI tools can start from" value={summary} onChange={(event) => setSummary(event.target.value)} />
      </Field>
    </FormSheet>
  );
}
