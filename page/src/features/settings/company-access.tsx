// Who sees what: people by shared areas, each cell the person's access to the area; new team
// spaces and renames.
import { useId, useState } from 'react';
import type { Answered } from '../../api/client';
import type { Area } from '../../api/records';
import { EmptyState } from '../../kit/empty';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { CompanyLoaded, useCortelLoad } from './company-parts';
import { Field, FormSheet } from './parts';
import type { SettingsTabProps } from './tab-props';

type Access = 'rw' | 'r' | 'off';
type Grants = Answered<'getAreaAccess'>['grants'];
const ACCESS_NAMES: Record<Access, string> = { rw: 'Edit', r: 'View', off: 'No access' };
const NAME_MOST = 80;

export function AccessPage(props: SettingsTabProps) {
  const { client, session, cortel } = props;
  const cortelId = session.cortel.id;
  const shared = cortel.areas.filter((area) => area.visibility !== 'private');
  const members = useCortelLoad(cortelId, () => client.call('listMembers'), [client]);
  const [grants, setGrants] = useState<Record<string, Grants>>({});
  const loaded = useCortelLoad(
    cortelId,
    async () => Object.fromEntries(await Promise.all(shared.map(async (area) => [area.id, (await client.call('getAreaAccess', { params: { id: area.id } })).grants] as const))),
    [client, shared.map((area) => area.id).join(',')],
  );
  const [sheet, setSheet] = useState<{ area: Area | null } | null>(null);
  const current = { ...loaded.data, ...grants };

  async function change(area: Area, personId: string, short: string, access: Access) {
    const before = current[area.id]?.find((grant) => grant.principal === 'user' && grant.principalId === personId);
    try {
      await client.call('setAreaAccess', {
        params: { id: area.id },
        body: { grants: [{ principal: 'user', principalId: personId, access, autoKeep: before?.autoKeep ?? false }] },
      });
      toast.success('Saved');
    } catch (error) {
      console.error('Quillon could not change access', error);
      toast.error(`That didn’t save. ${short}’s access to ${area.name} is unchanged.`);
    }
    try {
      const fresh = await client.call('getAreaAccess', { params: { id: area.id } });
      setGrants((known) => ({ ...known, [area.id]: fresh.grants }));
    } catch (error) {
      console.error('Quillon could not read access again', error);
      toast.error('This page could not refresh. Reload to see the latest.');
    }
  }

  return (
    <>
      <div className="settings-command">
        <p className="settings-note" style={{ flex: 1 }}>
          Who can see and change each shared area. AI tools never get more than their person has. Private areas are not listed: only their owner can see them.
        </p>
        <Button size="sm" variant="outline" onClick={() => setSheet({ area: null })}>
          New team space
        </Button>
      </div>
      {shared.length === 0 ? (
        <EmptyState compact title="No shared areas yet" line="A team space is an area everyone you choose can use. Make the first one." />
      ) : (
        <CompanyLoaded load={members}>
          {(data) => (
            <CompanyLoaded load={loaded}>
              {() => (
                <table className="settings-table">
                  <thead>
                    <tr>
                      <th>Person</th>
                      {shared.map((area) => (
                        <th key={area.id}>
                          {area.name}{' '}
                          <Button variant="link" size="xs" onClick={() => setSheet({ area })}>
                            Rename
                          </Button>
                        </th>
                      ))}
                    </tr>
                  </thead>
                  <tbody>
                    {data.members.map((member) => (
                      <tr key={member.id}>
                        <td>{member.name}</td>
                        {shared.map((area) => {
                          const grant = current[area.id]?.find((g) => g.principal === 'user' && g.principalId === member.id);
                          return (
                            <td key={area.id}>
                              {member.role === 'owner' ? (
                                'Owner'
                              ) : (
                                <select
                                  className="field"
                                  aria-label={`${member.name} in ${area.name}`}
                                  value={grant?.access ?? 'off'}
                                  onChange={(event) => void change(area, member.id, member.short, event.target.value as Access)}
                                >
                                  {(Object.keys(ACCESS_NAMES) as Access[]).map((access) => (
                                    <option key={access} value={access}>
                                      {ACCESS_NAMES[access]}
                                    </option>
                                  ))}
                                </select>
                              )}
                            </td>
                          );
                        })}
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}
            </CompanyLoaded>
          )}
        </CompanyLoaded>
      )}
      {sheet && <AreaSheet area={sheet.area} onClose={() => setSheet(null)} {...props} />}
    </>
  );
}

function AreaSheet({ area, onClose, client, cortel }: SettingsTabProps & { area: Area | null; onClose: () => void }) {
  const [name, setName] = useState(area?.name ?? '');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const id = useId();

  async function save() {
    const trimmed = name.trim();
    setBusy(true);
    setError(null);
    try {
      if (area) await client.call('updateArea', { params: { id: area.id }, body: { name: trimmed } });
      else await client.call('createArea', { body: { name: trimmed, visibility: 'shared' } });
      toast.success(area ? `Renamed to ${trimmed}` : `${trimmed} is ready. Give people access in the grid.`);
      onClose();
      await cortel.reloadAll();
    } catch (failure) {
      console.error('Quillon could not save an area', failure);
      setError('That didn’t save. Try again in a moment.');
    } finally {
      setBusy(false);
    }
  }

  return (
    <FormSheet
      open
      onOpenChange={(open) => !open && onClose()}
      title={area ? `Rename ${area.name}` : 'New team space'}
      line={area ? 'The name changes everywhere. What is saved in it stays.' : 'An area people share. Nobody sees it until you give them access.'}
      foot={
        <Button disabled={busy || name.trim() === ''} onClick={() => void save()}>
          {area ? 'Rename' : 'Make team space'}
        </Button>
      }
    >
      <Field label="Name" id={id}>
        <input id={id} className="field" maxLength={NAME_MOST} value={name} onChange={(event) => setName(event.target.value)} />
      </Field>
      {error && (
        <p className="settings-error" role="alert">
          {error}
        </p>
      )}
    </FormSheet>
  );
}
