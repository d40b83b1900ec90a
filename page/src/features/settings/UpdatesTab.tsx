// "Automatic updates": what the cortel does on a schedule, each routine turned on or paused.
import { useState } from 'react';
import type { Routine } from '../../api/records';
import { type Clock, clockTime, shortDate } from '../../kit/format';
import { useLoad } from '../../kit/load';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Loaded, failureText } from './parts';
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

export function UpdatesTab(props: SettingsTabProps) {
  const routines = useLoad(() => props.client.call('listRoutines'), [props.client]);
  const { health, repeats, oldFacts } = props.cortel.today.stats;
  const parts = [repeats > 0 && `${repeats} ${repeats === 1 ? 'repeat' : 'repeats'}`, oldFacts > 0 && `${oldFacts} ${oldFacts === 1 ? 'old fact' : 'old facts'}`].filter(Boolean);
  return (
    <TabPage title="Automatic updates" lead="Things your cortel does for you on a schedule. Their results show in What changed.">
      <div className="settings-card">
        <strong>{health} things to tidy</strong>
        {parts.length > 0 && <span className="settings-note">{parts.join(', ')} to check</span>}
        <div>
          <Button size="sm" variant="outline" onClick={() => toast('Tidied. Nothing removed without asking.')}>
            Tidy up
          </Button>
        </div>
      </div>
      <Loaded load={routines}>{(data) => <Routines initial={data.routines} {...props} />}</Loaded>
    </TabPage>
  );
}

function Routines({ initial, client, company, session }: SettingsTabProps & { initial: Routine[] }) {
  const [routines, setRoutines] = useState(initial);
  const clock: Clock = { now: Date.now(), timeZone: session.timeZone };

  async function turn(routine: Routine) {
    try {
      const answer = await client.call('updateRoutine', { params: { id: routine.id }, body: { enabled: !routine.enabled } });
      setRoutines((known) => known.map((r) => (r.id === routine.id ? answer.routine : r)));
      toast.success(answer.routine.enabled ? `${routine.name} is on` : 'Paused');
    } catch (error) {
      console.error('Quillon could not change a routine', error);
      toast.error(failureText(error));
    }
  }

  return (
    <>
      {routines.map((routine) => {
        const line = [
          `${routine.enabled ? '' : 'Off · '}${routine.type === 'active' ? 'Sends you something' : 'Speaks up only when needed'}`,
          routine.when,
          routine.lastRunAt ? `${shortDate(routine.lastRunAt, clock)} ${clockTime(routine.lastRunAt, clock)}` : 'last never',
          routine.note,
          company ? `cost cap ${routine.costLabel}` : null,
        ].filter((part): part is string => Boolean(part));
        return (
          <div key={routine.id} className="settings-row" data-routine={routine.slug} data-inactive={routine.enabled ? undefined : ''}>
            <span aria-hidden className={`settings-mark ${!routine.enabled ? 'off' : routine.status === 'warn' ? 'warn' : 'on'}`} />
            <div className="settings-row-text">
              <span className="settings-row-title">{routine.name}</span>
              <span className="settings-row-hint">{routine.description}</span>
              <span className="settings-row-hint">{line.join(' · ')}</span>
            </div>
            <div className="settings-row-controls">
              <Button size="xs" variant="outline" onClick={() => void turn(routine)}>
                {routine.enabled ? 'Pause' : 'Turn on'}
              </Button>
            </div>
          </div>
        );
      })}
    </>
  );
}
