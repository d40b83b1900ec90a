// "Saved instructions": instructions any connected AI tool can use, a new one, and retiring one
// nobody used for a long time.
import { useId, useState } from 'react';
import type { Skill } from '../../api/records';
import { type Clock, relativeDay } from '../../kit/format';
import { useLoad } from '../../kit/load';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Tag } from '../../kit/ui/toggle';
import { AreaChoice, startingArea } from './area-choice';
import { Field, FormSheet, Loaded, failureText } from './parts';
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

/** The first line of the instructions that says something: not empty, not a heading. */
function firstLine(skill: Skill): string {
  return skill.body.split(/\r?\n/).map((line) => line.trim()).find((line) => line !== '' && !line.startsWith('#')) ?? skill.name;
}

export function InstructionsTab(props: SettingsTabProps) {
  const { client } = props;
  const skills = useLoad(() => client.call('listSkills'), [client]);
  return <Loaded load={skills}>{(data) => <Instructions initial={data.skills} {...props} />}</Loaded>;
}

function Instructions({ initial, client, session, company, cortel }: SettingsTabProps & { initial: Skill[] }) {
  const [skills, setSkills] = useState(initial);
  const [adding, setAdding] = useState(false);
  const clock: Clock = { now: Date.now(), timeZone: session.timeZone };
  const first = skills[0];
  const lead = `Instructions any connected AI tool can use. ${first ? `“${first.name}” works the same in ChatGPT and Claude.` : 'Each one works the same in ChatGPT and Claude.'}`;

  async function retire(skill: Skill) {
    try {
      await client.call('deleteSkill', { params: { id: skill.id } });
      setSkills((known) => known.filter((s) => s.id !== skill.id));
      toast.success('Retired');
    } catch (error) {
      console.error('Quillon could not retire an instruction', error);
      toast.error(failureText(error));
    }
  }

  return (
    <TabPage title="Saved instructions" lead={lead}>
      <div>
        <Button size="sm" onClick={() => setAdding(true)}>
          New instruction
        </Button>
      </div>
      {skills.map((skill) => (
        <div key={skill.id} className="settings-row" data-skill={skill.slug}>
          <div className="settings-row-text">
            <span className="settings-row-title">
              {skill.name} {skill.stale && <Tag variant="yellow">Not used in 9 weeks</Tag>}
            </span>
            <span className="settings-row-hint">{skill.description}</span>
            <span className="settings-row-hint">
              Used {skill.uses} {skill.uses === 1 ? 'time' : 'times'} · {skill.lastUsedAt ? relativeDay(skill.lastUsedAt, clock) : 'last never'}
              {skill.agents.length > 0 && ` · by ${skill.agents.join(', ')}`}
            </span>
          </div>
          <div className="settings-row-controls">
            {skill.stale ? (
              <Button size="xs" variant="outline" onClick={() => void retire(skill)}>
                Retire
              </Button>
            ) : (
              <Button size="xs" variant="outline" onClick={() => toast(firstLine(skill))}>
                Open
              </Button>
            )}
          </div>
        </div>
      ))}
      <NewInstruction open={adding} onOpenChange={setAdding} client={client} company={company} areas={cortel.areas} onAdded={(skill) => setSkills((known) => [...known, skill])} />
    </TabPage>
  );
}

function NewInstruction({
  open,
  onOpenChange,
  client,
  company,
  areas,
  onAdded,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  client: SettingsTabProps['client'];
  company: boolean;
  areas: SettingsTabProps['cortel']['areas'];
  onAdded: (skill: Skill) => void;
}) {
  const [name, setName] = useState('');
  const [when, setWhen] = useState('');
  const [body, setBody] = useState('');
  const [areaId, setAreaId] = useState(() => startingArea(areas, company));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const ids = { name: useId(), when: useId(), body: useId() };
  const ready = name.trim() !== '' && when.trim() !== '' && body.trim() !== '' && areaId !== '';

  async function save() {
    setBusy(true);
    setError(null);
    try {
      const { skill } = await client.call('createSkill', { body: { name: name.trim(), description: when.trim(), body: body.trim(), areaId } });
      onAdded(skill);
      toast.success(`Saved “${skill.name}”. Your AI tools can use it now.`);
      setName('');
      setWhen('');
      setBody('');
      onOpenChange(false);
    } catch (failure) {
      setError(failureText(failure, 'That didn’t save. Try again in a moment.'));
    } finally {
      setBusy(false);
    }
  }

  return (
    <FormSheet
      open={open}
      onOpenChange={onOpenChange}
      title="New instruction"
      line="Write it once. Any connected AI tool can use it when the moment comes."
      foot={
        <Button disabled={busy || !ready} onClick={() => void save()}>
          {busy ? 'Saving…' : 'Save'}
        </Button>
      }
    >
      <Field label="Name" id={ids.name}>
        <input id={ids.name} className="field" placeholder="Weekly update" value={name} onChange={(event) => setName(event.target.value)} />
      </Field>
      <Field label="When to use it" id={ids.when}>
        <input id={ids.when} className="field" placeholder="When I ask for my weekly update" value={when} onChange={(event) => setWhen(event.target.value)} />
      </Field>
      <Field label="Instructions" id={ids.body}>
        <textarea id={ids.body} className="field" rows={6} placeholder="Three short parts: done, next, stuck. Plain words, no headings." value={body} onChange={(event) => setBody(event.target.value)} />
      </Field>
      <AreaChoice areas={areas} company={company} value={areaId} onChange={setAreaId} />
      {error && (
        <p className="settings-error" role="alert">
          {error}
        </p>
      )}
    </FormSheet>
  );
}
