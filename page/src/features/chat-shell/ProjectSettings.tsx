// A project's settings in the chat-first shell: its mark, the instructions answers there follow,
// and what Ask uses. Read-only for someone who may not change the project.
import { useState } from 'react';
import type { ProjectSettings } from '../../api/records';
import { Icon } from '../../kit/icons';
import { Button } from '../../kit/ui/button';
import { cx } from '../../kit/ui/cx';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '../../kit/ui/dialog';
import { useCortelData } from '../../controller/controller';
import { characterCount, INSTRUCTIONS_MAX } from './chats';
import { useShell } from './context';
import { settingsFailure } from './failures';
import { markIcons, ProjectMark } from './ProjectMark';

type Mark = 'cortel' | NonNullable<ProjectSettings['markIcon']>;

const uses: { value: ProjectSettings['uses']; label: string; line: string }[] = [
  { value: 'project', label: 'This project only', line: 'Ask answers from what is saved in this project.' },
  { value: 'everything', label: 'Everything', line: 'Ask answers from your whole cortel, and puts this project first.' },
];

function markOf(settings: ProjectSettings): Mark {
  return settings.markKind === 'icon' && settings.markIcon !== null ? settings.markIcon : 'cortel';
}

export function ProjectSettingsDialog({ id }: { id: string }) {
  const { shell } = useShell();
  const { projects, saveProjectSettings } = useCortelData();
  const project = projects.find((candidate) => candidate.id === id);
  const [mark, setMark] = useState<Mark>(() => (project ? markOf(project.settings) : 'cortel'));
  const [instructions, setInstructions] = useState(project?.settings.instructions ?? '');
  const [use, setUse] = useState<ProjectSettings['uses']>(project?.settings.uses ?? 'project');
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState<string | null>(null);
  if (!project) return null;

  const close = () => shell.setProjectSettings(null);
  const readOnly = !project.canChange;
  const before = project.settings;
  const changed = mark !== markOf(before) || instructions.trim() !== before.instructions || use !== before.uses;
  const save = async () => {
    setSaving(true);
    setFailed(null);
    try {
      await saveProjectSettings(id, {
        markKind: mark === 'cortel' ? 'cortel' : 'icon',
        markIcon: mark === 'cortel' ? null : mark,
        instructions: instructions.trim(),
        uses: use,
      });
      close();
    } catch (error) {
      console.error(`Saving the settings of project ${id} failed`, error);
      setFailed(settingsFailure(error));
      setSaving(false);
    }
  };
  const shownMark = { ...project, settings: { ...before, markKind: mark === 'cortel' ? ('cortel' as const) : ('icon' as const), markIcon: mark === 'cortel' ? null : mark } };

  return (
    <Dialog open onOpenChange={(open) => !open && close()}>
      <DialogContent className="cs-dialog cs-project-settings">
        <DialogTitle>Project settings</DialogTitle>
        <DialogDescription className="sr">How {project.name} looks and what Quillon keeps in mind there.</DialogDescription>
        <div className="cs-ps-who">
          <ProjectMark project={shownMark} size="lg" />
          <div>
            <div>{project.name}</div>
            <div className="tiny muted">{project.area.name}</div>
          </div>
        </div>
        {readOnly ? (
          <p className="small muted">Only people who can change {project.area.name} can change these settings.</p>
        ) : (
          <p className="small muted">
            The name and the area are changed in{' '}
            <a href="#/settings/areas" onClick={close}>
              Settings → Areas &amp; projects
            </a>
          </p>
        )}
        <fieldset className="cs-ps-marks" disabled={readOnly}>
          <legend className="small">Mark</legend>
          <div role="radiogroup" aria-label="Mark" className="cs-ps-mark-grid">
            <button type="button" role="radio" aria-checked={mark === 'cortel'} aria-label="Project cortel" title="Project cortel" className={cx('cs-ps-mark', mark === 'cortel' && 'on')} onClick={() => setMark('cortel')}>
              <ProjectMark project={{ ...project, settings: { ...before, markKind: 'cortel', markIcon: null } }} size="md" />
            </button>
            {markIcons.map(({ icon, label }) => (
              <button key={icon} type="button" role="radio" aria-checked={mark === icon} aria-label={label} title={label} className={cx('cs-ps-mark', mark === icon && 'on')} onClick={() => setMark(icon)}>
                <Icon name={icon} size="sm" />
              </button>
            ))}
          </div>
        </fieldset>
        <label className="cs-field">
          <span className="small">Instructions for this project</span>
          <textarea
            className="field"
            rows={5}
            maxLength={INSTRUCTIONS_MAX}
            readOnly={readOnly}
            placeholder="How answers in this project should read. For example: write for the board, in plain words."
            value={instructions}
            onChange={(event) => setInstructions(event.target.value)}
          />
          <span className="tiny muted">
            Everyone in this project uses them when they ask here. {characterCount(instructions.length)}
          </span>
        </label>
        <fieldset className="cs-ps-uses" disabled={readOnly}>
          <legend className="small">What Ask uses here</legend>
          {uses.map((option) => (
            <label key={option.value} className="cs-ps-use">
              <input type="radio" name="uses" value={option.value} checked={use === option.value} onChange={() => setUse(option.value)} />
              <span>
                <span className="small">{option.label}</span>
                <span className="tiny muted"> {option.line}</span>
              </span>
            </label>
          ))}
        </fieldset>
        {failed && (
          <p className="small error-text" role="alert">
            {failed}
          </p>
        )}
        <DialogFooter>
          {readOnly ? (
            <Button onClick={close}>Done</Button>
          ) : (
            <>
              <Button variant="ghost" onClick={close}>
                Cancel
              </Button>
              <Button disabled={!changed || saving} onClick={() => void save()}>
                {saving ? 'Saving…' : 'Save'}
              </Button>
            </>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
