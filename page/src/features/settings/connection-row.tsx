// One connected AI tool under Connected: who connected it and when it was used, and its menu of
// what it may use, a check, and disconnecting.
import { useState } from 'react';
import type { ApiClient } from '../../api/client';
import type { Connection, Session } from '../../api/records';
import { type Clock, relativeTime } from '../../kit/format';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '../../kit/ui/dialog';
import { Menu, MenuContent, MenuItem, MenuTrigger } from '../../kit/ui/menu';
import { Switch } from '../../kit/ui/toggle';
import { AppIcon } from '../../domain/apps/apps';
import { refusalOr } from '../../controller/failures';
import { Row } from './rows';

const PLAIN_FAILURE = 'That did not work. Try again.';

const ACCESS: readonly (readonly ['off' | 'r' | 'rw', string])[] = [
  ['off', 'Off'],
  ['r', 'Can read'],
  ['rw', 'Can read and add'],
];

/** A failure of a service call as the person reads it: its refusal, or the plain sentence. */
export function serviceFailure(error: unknown): string {
  console.error('Quillon could not change an AI tool', error);
  return refusalOr(error, PLAIN_FAILURE);
}

interface RowProps {
  connection: Connection;
  /** The same app is connected more than once. */
  repeated: boolean;
  session: Session;
  clock: Clock;
  client: ApiClient;
  refresh: () => Promise<unknown>;
  revoke: (connection: Connection) => Promise<void>;
}

export function ConnectionRow({ connection, repeated, session, clock, client, refresh, revoke }: RowProps) {
  const [sheet, setSheet] = useState<'uses' | 'disconnect' | null>(null);
  const { name } = connection;
  const tags = [
    ...(session.cortel.kind === 'company' ? [connection.users.map((user) => user.short).join(', ')] : []),
    ...(repeated && connection.connectedAt ? [`connected ${relativeTime(connection.connectedAt, clock)}`] : []),
  ].filter((tag) => tag !== '');
  const check = async () => {
    try {
      const answer = await client.call('checkConnection', { body: { app: connection.app } });
      if (answer.found) toast(answer.message);
      else if (connection.lastUsedAt) toast(`${name} is signed in. It last used Quillon ${relativeTime(connection.lastUsedAt, clock)}.`);
      else toast(`${name} is signed in. Ask it: “What do you know about me?”`);
    } catch (error) {
      toast.error(serviceFailure(error));
    }
  };
  return (
    <>
      <Row
        title={
          <span className="settings-command">
            <AppIcon app={connection.app} />
            {name}
            {tags.length > 0 && <span className="settings-row-hint">{` · ${tags.join(', ')}`}</span>}
          </span>
        }
        hint={connection.lastUsedAt ? `Used ${relativeTime(connection.lastUsedAt, clock)}` : 'Not used yet'}
      >
        <Menu>
          <MenuTrigger asChild>
            <Button variant="ghost" size="sm" aria-label={`More for ${name}`}>…</Button>
          </MenuTrigger>
          <MenuContent align="end">
            <MenuItem onSelect={() => setSheet('uses')}>What it can use</MenuItem>
            <MenuItem onSelect={() => void check()}>Check it works</MenuItem>
            <MenuItem destructive onSelect={() => setSheet('disconnect')}>Disconnect</MenuItem>
          </MenuContent>
        </Menu>
      </Row>
      {sheet === 'uses' && <UsesSheet connection={connection} client={client} refresh={refresh} close={() => setSheet(null)} />}
      <Dialog open={sheet === 'disconnect'} onOpenChange={(open) => !open && setSheet(null)}>
        <DialogContent>
          <DialogTitle>{`Disconnect ${name}?`}</DialogTitle>
          <DialogDescription>It can no longer read from or save to Quillon. What it saved stays, and you can connect it again any time.</DialogDescription>
          <DialogFooter>
            <Button variant="outline" onClick={() => setSheet(null)}>Cancel</Button>
            <Button
              variant="destructive"
              onClick={() => {
                setSheet(null);
                void revoke(connection);
              }}
            >
              Disconnect
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </>
  );
}

function UsesSheet({ connection, client, refresh, close }: { connection: Connection; client: ApiClient; refresh: () => Promise<unknown>; close: () => void }) {
  const [areas, setAreas] = useState(connection.areas);
  const [toReview, setToReview] = useState(connection.sendAllToReview);
  const update = async (body: { areas?: Record<string, 'off' | 'r' | 'rw'>; sendAllToReview?: boolean }, undo: () => void) => {
    try {
      await client.call('updateConnection', { params: { id: connection.id }, body });
      await refresh();
    } catch (error) {
      undo();
      toast.error(serviceFailure(error));
    }
  };
  return (
    <Dialog open onOpenChange={(open) => !open && close()}>
      <DialogContent>
        <DialogTitle>{`What ${connection.name} can use`}</DialogTitle>
        <DialogDescription>Choose what it can read and add, area by area.</DialogDescription>
        {areas.map(({ area, access }) => (
          <Row key={area.id} title={area.name}>
            <select
              aria-label={area.name}
              value={access}
              onChange={(event) => {
                const next = event.target.value as 'off' | 'r' | 'rw';
                const before = areas;
                setAreas(areas.map((entry) => (entry.area.id === area.id ? { ...entry, access: next } : entry)));
                toast('Saved');
                void update({ areas: { [area.id]: next } }, () => setAreas(before));
              }}
            >
              {ACCESS.map(([value, label]) => (
                <option key={value} value={value}>{label}</option>
              ))}
            </select>
          </Row>
        ))}
        <Row title="Send everything it saves to To check" hint="Even things you say yourself wait for you.">
          <Switch
            aria-label="Send everything it saves to To check"
            checked={toReview}
            onCheckedChange={(on) => {
              setToReview(on);
              void update({ sendAllToReview: on }, () => setToReview(!on));
            }}
          />
        </Row>
      </DialogContent>
    </Dialog>
  );
}
