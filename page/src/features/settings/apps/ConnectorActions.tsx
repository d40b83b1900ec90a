// A connected app's actions: sign in again or update now, and the menu that also disconnects it
// and deletes what it brought in.
import { useState } from 'react';
import { appOf } from '../../../api/catalogue';
import { ApiError } from '../../../api/client';
import type { Connector } from '../../../api/records';
import { TypedConfirm } from '../../../kit/confirm';
import { Icon } from '../../../kit/icons';
import { toast } from '../../../kit/toast';
import { Button } from '../../../kit/ui/button';
import { Menu, MenuContent, MenuItem, MenuTrigger } from '../../../kit/ui/menu';
import type { SettingsTabProps } from '../tab-props';
import { FAILED, isBuiltIn } from './sources';

export type ActionProps = Pick<SettingsTabProps, 'client' | 'cortel' | 'session'> & {
  connector: Connector;
  /** Runs the connect flow (a new sign-in) for an app. */
  connect: (app: string) => void;
  /** Called once what the app brought in was deleted. */
  deleted?: () => void;
};

export function SourceMark({ app }: { app: string }) {
  const entry = appOf(isBuiltIn(app) && app !== 'rec' ? 'file' : app);
  return (
    <span className="app-mark" style={{ background: entry.colour }} aria-hidden="true">
      {entry.mark}
    </span>
  );
}

/** The menu alone (in the list), or the buttons and the menu (on the source's page). */
export function ConnectorActions({ connector, client, cortel, session, connect, deleted, menuOnly = false }: ActionProps & { menuOnly?: boolean }) {
  const [running, setRunning] = useState(false);
  const name = appOf(connector.app).name;
  const bad = connector.status === 'bad';
  const syncing = connector.status === 'syncing';
  const run = (action: () => Promise<void>) => {
    setRunning(true);
    void action().finally(() => setRunning(false));
  };
  const update = () => run(() => cortel.apps.syncApp(connector.app));

  const [asking, setAsking] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  async function deleteData() {
    setDeleting(true);
    setFailure(null);
    try {
      const answer = await client.call('deleteConnectorData', { params: { id: connector.app } });
      setAsking(false);
      toast(answer.message);
      deleted?.();
    } catch (error) {
      // Nothing was deleted: say so in the dialog rather than leave the person guessing.
      setFailure((error instanceof ApiError && error.refusal) || FAILED);
    } finally {
      setDeleting(false);
    }
  }

  return (
    <span className="row connector-actions">
      {!menuOnly &&
        (connector.paused ? (
          <span className="small muted">Paused</span>
        ) : bad ? (
          <Button size="sm" variant="outline" onClick={() => connect(connector.app)}>
            Sign in again
          </Button>
        ) : (
          <Button size="sm" variant="outline" disabled={syncing || running} onClick={update}>
            Update now
          </Button>
        ))}
      <Menu>
        <MenuTrigger asChild>
          <Button size="icon-sm" variant="ghost" aria-label={`More for ${name}`}>
            <Icon name="more" size="sm" />
          </Button>
        </MenuTrigger>
        <MenuContent align="end">
          {!connector.paused &&
            (bad ? (
              <MenuItem onSelect={() => connect(connector.app)}>Sign in again</MenuItem>
            ) : (
              <MenuItem disabled={syncing} onSelect={update}>
                Update now
              </MenuItem>
            ))}
          <MenuItem onSelect={() => run(() => cortel.apps.disconnect(connector.app))}>Disconnect</MenuItem>
          {session.cortel.role !== 'member' && (
            <MenuItem destructive onSelect={() => setAsking(true)}>
              Delete what {name} brought in
            </MenuItem>
          )}
        </MenuContent>
      </Menu>
      <TypedConfirm
        open={asking}
        onOpenChange={(open) => {
          setAsking(open);
          if (!open) setFailure(null);
        }}
        title={`Delete what ${name} brought in?`}
        body={`Everything ${name} brought in is deleted, from your cortel and from every AI tool. This can’t be undone.`}
        action="Delete"
        busyAction="Deleting…"
        busy={deleting}
        error={failure}
        onConfirm={() => void deleteData()}
      />
    </span>
  );
}
