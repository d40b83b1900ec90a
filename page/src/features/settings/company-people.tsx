// The company's people: their roles, the shared areas each may use, the AI tools each connected,
// removing someone, inviting people and the invites not yet taken up.
import { useState } from 'react';
import type { Answered } from '../../api/client';
import { TypedConfirm } from '../../kit/confirm';
import { type Clock, shortDate } from '../../kit/format';
import { Avatar } from '../../kit/people';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { InviteSheet } from './company-invite';
import { CompanyLoaded, type MemberRole, PLAN_NAMES, ROLE_IN_SENTENCE, ROLE_NAMES, useCortelLoad } from './company-parts';
import { failureText } from './parts';
import { reloadAfterChange } from './reload';
import type { SettingsTabProps } from './tab-props';

type Member = Answered<'listMembers'>['members'][number];
type Grants = Answered<'getAreaAccess'>['grants'];

/** The roles a viewer may give: member and admin, owner too for an owner, and always the
 * person's current one. */
function rolesFor(viewer: MemberRole, current: MemberRole): MemberRole[] {
  const roles: MemberRole[] = viewer === 'owner' ? ['owner', 'admin', 'member'] : ['admin', 'member'];
  return roles.includes(current) ? roles : [current, ...roles];
}

export function PeoplePage({ client, session, cortel }: SettingsTabProps) {
  const cortelId = session.cortel.id;
  const [version, setVersion] = useState(0);
  const [invitesVersion, setInvitesVersion] = useState(0);
  const members = useCortelLoad(cortelId, () => client.call('listMembers'), [client, version]);
  const invites = useCortelLoad(cortelId, () => client.call('listInvites'), [client, invitesVersion]);
  const shared = cortel.areas.filter((area) => area.visibility !== 'private');
  const grants = useCortelLoad(
    cortelId,
    () => Promise.all(shared.map(async (area) => [area.id, (await client.call('getAreaAccess', { params: { id: area.id } })).grants] as const)),
    [client, shared.map((area) => area.id).join(',')],
  );
  const [inviting, setInviting] = useState(false);
  const viewer = session.cortel.role;
  const clock: Clock = { now: Date.now(), timeZone: session.timeZone };

  return (
    <CompanyLoaded load={members}>
      {(data) => (
        <>
          <div className="settings-command">
            <span style={{ flex: 1 }}>
              {data.members.length} {data.members.length === 1 ? 'person' : 'people'} on the {PLAN_NAMES[data.plan]} plan.
            </span>
            <Button size="sm" onClick={() => setInviting(true)}>
              Invite
            </Button>
          </div>
          {grants.error && (
            <p className="settings-error">
              Couldn’t load who sees what. {failureText(grants.error, 'Try again.')}{' '}
              <Button variant="link" size="xs" onClick={grants.retry}>
                Retry
              </Button>
            </p>
          )}
          <table className="settings-table">
            <thead>
              <tr>
                <th>Name</th>
                <th>Role</th>
                <th>Shared areas</th>
                <th>AI tools</th>
                <th>
                  <span className="sr">Actions</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {data.members.map((member) => (
                <MemberRow
                  key={member.id}
                  member={member}
                  viewerId={session.user.id}
                  viewer={viewer}
                  cortelName={session.cortel.name}
                  client={client}
                  shared={shared}
                  grants={grants.error ? 'failed' : grants.data ? new Map(grants.data) : null}
                  tools={cortel.connections.filter((connection) => connection.users.some((user) => user.id === member.id)).map((c) => c.name)}
                  onChanged={(own) => {
                    setVersion((n) => n + 1);
                    if (own) reloadAfterChange(cortel.reloadAll);
                  }}
                />
              ))}
            </tbody>
          </table>
          <p className="settings-note">Each person also has a private area only they can see. Owners cannot read private areas.</p>
          <PendingInvites load={invites} client={client} clock={clock} onChanged={() => setInvitesVersion((n) => n + 1)} />
          <InviteSheet
            open={inviting}
            onOpenChange={setInviting}
            client={client}
            cortelName={session.cortel.name}
            roles={viewer === 'owner' ? ['member', 'admin', 'owner'] : ['member', 'admin']}
            onInvited={() => setInvitesVersion((n) => n + 1)}
          />
        </>
      )}
    </CompanyLoaded>
  );
}

function MemberRow({
  member,
  viewerId,
  viewer,
  cortelName,
  client,
  shared,
  grants,
  tools,
  onChanged,
}: {
  member: Member;
  viewerId: string;
  viewer: MemberRole;
  cortelName: string;
  client: SettingsTabProps['client'];
  shared: SettingsTabProps['cortel']['areas'];
  grants: Map<string, Grants> | 'failed' | null;
  tools: string[];
  onChanged: (own: boolean) => void;
}) {
  const [role, setRole] = useState<MemberRole>(member.role);
  const [removing, setRemoving] = useState(false);
  const [busy, setBusy] = useState(false);
  const own = member.id === viewerId;
  const ownerRowForOthers = member.role === 'owner' && viewer !== 'owner';

  async function change(next: MemberRole) {
    const before = role;
    setRole(next);
    try {
      await client.call('updateMember', { params: { id: member.id }, body: { role: next } });
      toast.success(`${member.short} is now ${ROLE_IN_SENTENCE[next]}`);
      onChanged(own);
    } catch (error) {
      console.error('Quillon could not change a role', error);
      setRole(before);
      toast.error('That role didn’t change. Try again.');
    }
  }

  async function remove() {
    setBusy(true);
    try {
      await client.call('removeMember', { params: { id: member.id } });
      toast.success(`${member.name} was removed`);
      setRemoving(false);
      onChanged(false);
    } catch (error) {
      console.error('Quillon could not remove a member', error);
      toast.error(`${member.name} wasn’t removed. Try again.`);
    } finally {
      setBusy(false);
    }
  }

  return (
    <tr data-member={member.email}>
      <td>
        <span className="settings-command">
          <Avatar person={member} size="sm" />
          <span>
            {member.name}
            <br />
            <span className="settings-note">{member.email}</span>
          </span>
        </span>
      </td>
      <td data-part="role">
        {ownerRowForOthers ? (
          ROLE_NAMES[member.role]
        ) : (
          <select className="field" aria-label={`Role of ${member.name}`} value={role} onChange={(event) => void change(event.target.value as MemberRole)}>
            {rolesFor(viewer, member.role).map((choice) => (
              <option key={choice} value={choice}>
                {ROLE_NAMES[choice]}
              </option>
            ))}
          </select>
        )}
      </td>
      <td>{sharedAreas(member, shared, grants)}</td>
      <td>{tools.join(', ')}</td>
      <td>
        {!own && !ownerRowForOthers && (
          <Button variant="ghost" size="xs" onClick={() => setRemoving(true)}>
            Remove
          </Button>
        )}
        <TypedConfirm
          open={removing}
          onOpenChange={setRemoving}
          title={`Remove ${member.name}?`}
          body={`${member.name} loses access to ${cortelName}. Their AI tools in this cortel stop working.`}
          action="Remove"
          busy={busy}
          onConfirm={() => void remove()}
        />
      </td>
    </tr>
  );
}

function sharedAreas(member: Member, shared: SettingsTabProps['cortel']['areas'], grants: Map<string, Grants> | 'failed' | null): string {
  if (grants === 'failed') return 'Couldn’t load';
  if (grants === null) return '—';
  const open = shared.filter((area) =>
    (grants.get(area.id) ?? []).some((grant) => grant.principal === 'user' && grant.principalId === member.id && grant.access !== 'off'),
  );
  if (open.length === 0) return 'None';
  if (open.length === shared.length) return `All ${shared.length}`;
  return open.map((area) => area.name).join(', ');
}

function PendingInvites({
  load,
  client,
  clock,
  onChanged,
}: {
  load: ReturnType<typeof useCortelLoad<Answered<'listInvites'>>>;
  client: SettingsTabProps['client'];
  clock: Clock;
  onChanged: () => void;
}) {
  async function resend(invite: Answered<'listInvites'>['invites'][number]) {
    try {
      await client.call('inviteMember', { body: { email: invite.email, role: invite.role } });
      toast.success(`Invite sent again to ${invite.email}`);
      onChanged();
    } catch (error) {
      console.error('Quillon could not send an invite again', error);
      toast.error('That didn’t send. Try again.');
    }
  }
  async function revoke(invite: Answered<'listInvites'>['invites'][number]) {
    try {
      await client.call('revokeInvite', { params: { id: invite.id } });
      toast.success(`The invite to ${invite.email} is revoked`);
      onChanged();
    } catch (error) {
      console.error('Quillon could not revoke an invite', error);
      toast.error('That didn’t revoke. Try again.');
    }
  }
  return (
    <section className="settings-section" aria-label="Pending invites">
      <h3>Pending invites</h3>
      <CompanyLoaded load={load}>
        {({ invites }) =>
          invites.length === 0 ? (
            <p className="settings-note">No pending invites</p>
          ) : (
            <table className="settings-table">
              <thead>
                <tr>
                  <th>Email</th>
                  <th>Role</th>
                  <th>Invited by</th>
                  <th>Expires</th>
                  <th>
                    <span className="sr">Actions</span>
                  </th>
                </tr>
              </thead>
              <tbody>
                {invites.map((invite) => (
                  <tr key={invite.id} data-invite={invite.email}>
                    <td>{invite.email}</td>
                    <td>{ROLE_NAMES[invite.role]}</td>
                    <td>{invite.invitedBy ?? 'Someone'}</td>
                    <td>{invite.expiresAt ? shortDate(invite.expiresAt, clock) : 'Doesn’t expire'}</td>
                    <td>
                      <Button variant="ghost" size="xs" onClick={() => void resend(invite)}>
                        Resend
                      </Button>
                      <Button variant="ghost" size="xs" onClick={() => void revoke(invite)}>
                        Revoke
                      </Button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )
        }
      </CompanyLoaded>
    </section>
  );
}
