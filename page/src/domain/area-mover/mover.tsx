// Moving a saved thing or a file (with what came from it) to another area of a company cortel:
// the area it is in, the button or menu of where it may go, and the dialog that says who will find
// it there before it moves.
import { useEffect, useState } from 'react';
import { ApiError } from '../../api/client';
import type { AreaRef } from '../../api/records';
import { Icon } from '../../kit/icons';
import { AreaTag } from '../../kit/people';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '../../kit/ui/dialog';
import { Menu, MenuContent, MenuItem, MenuTrigger } from '../../kit/ui/menu';
import { useCortelData } from '../../controller/controller';
import { type MoveArea, mayMove, moveQuestion, moveTargets, movedSentence, whoFinds } from './targets';

/** A saved thing moves with `moveMemoryArea` (and may take its file along); a file with
 * `moveSourceArea`, and other files of the same area along with it when `alsoIds` names them. */
export type MoveWhat = { kind: 'memory'; id: string; sourceId: string } | { kind: 'source'; id: string; alsoIds?: string[] };

export interface AreaMoverProps {
  what: MoveWhat;
  area: AreaRef;
  canMove: boolean;
  /** Said after who will find it, such as "Moves the file and what your cortel took from it". */
  line?: string;
  /** Reads the page's record again; rejects as the read does. */
  reload: () => Promise<unknown>;
  /** Leaves a page whose thing is gone. */
  leave: () => void;
  /** The control's own label (such as "Move 3") in place of where it moves to. */
  label?: string;
}

const FAILED = 'Couldn’t move this. Try again.';

export function AreaMover({ what, area, canMove, line, reload, leave, label }: AreaMoverProps) {
  const { areas, company, session } = useCortelData();
  const [target, setTarget] = useState<MoveArea | null>(null);
  const targets = moveTargets(area.id, areas);
  const offered = mayMove({ company, companyEdition: session.flags.company_edition, canMove, targets: targets.length });
  const first = targets[0];
  return (
    <div className="area-mover row">
      <AreaTag area={area} />
      {offered && first?.mine && (
        <Button variant="outline" size="sm" onClick={() => setTarget(first)}>
          <Icon name="lock" size="sm" /> {label ?? 'Move to Private'}
        </Button>
      )}
      {offered && first && !first.mine && (
        <Menu>
          <MenuTrigger asChild>
            <Button variant="outline" size="sm">
              {label ?? 'Move to Team'} <Icon name="chevD" size="sm" />
            </Button>
          </MenuTrigger>
          <MenuContent>
            {targets.map((choice) => (
              <MenuItem key={choice.id} onSelect={() => setTarget(choice)}>
                {choice.mine && <Icon name="lock" size="sm" />}
                {choice.name}
                {choice.mine && <span className="faint small">Only you</span>}
              </MenuItem>
            ))}
          </MenuContent>
        </Menu>
      )}
      {target && (
        <MoveDialog
          what={what}
          from={area}
          to={target}
          cortelName={session.cortel.name}
          line={line}
          close={() => setTarget(null)}
          reload={reload}
          leave={leave}
        />
      )}
    </div>
  );
}

type FileCheck = { state: 'checking' } | { state: 'failed' } | { state: 'done'; title: string | null };

/** On a saved thing's page: whether its file lies in the same area and may move along. */
function useFileCheck(what: MoveWhat, from: AreaRef): [FileCheck, () => void] {
  const { client } = useCortelData();
  const [attempt, setAttempt] = useState(0);
  const [check, setCheck] = useState<FileCheck>({ state: 'checking' });
  const sourceId = what.kind === 'memory' ? what.sourceId : null;
  useEffect(() => {
    if (sourceId === null) {
      setCheck({ state: 'done', title: null });
      return;
    }
    let current = true;
    setCheck({ state: 'checking' });
    client.call('getDocument', { params: { id: sourceId } }).then(
      ({ document }) => {
        if (!current) return;
        const along = document.canMove && document.area?.id === from.id;
        setCheck({ state: 'done', title: along ? document.title : null });
      },
      (error: unknown) => {
        if (!current) return;
        console.error('Quillon could not check the file a saved item came from', error);
        setCheck({ state: 'failed' });
      },
    );
    return () => {
      current = false;
    };
  }, [client, sourceId, from.id, attempt]);
  return [check, () => setAttempt((n) => n + 1)];
}

interface MoveDialogProps {
  what: MoveWhat;
  from: AreaRef;
  to: MoveArea;
  cortelName: string;
  line: string | undefined;
  close: () => void;
  reload: () => Promise<unknown>;
  leave: () => void;
}

function MoveDialog({ what, from, to, cortelName, line, close, reload, leave }: MoveDialogProps) {
  const { client } = useCortelData();
  const [check, retryCheck] = useFileCheck(what, from);
  const [withSource, setWithSource] = useState(false);
  const [moving, setMoving] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  const send = () =>
    what.kind === 'memory'
      ? client.call('moveMemoryArea', { params: { id: what.id }, body: { areaId: to.id, withSource } })
      : client.call('moveSourceArea', {
          params: { id: what.id },
          body: { areaId: to.id, ...(what.alsoIds && what.alsoIds.length > 0 ? { alsoIds: what.alsoIds } : {}) },
        });

  /** A 404 may mean the thing is gone, or only that the page is out of date: read it again. */
  async function gone(): Promise<boolean> {
    try {
      await reload();
      return false;
    } catch (error) {
      return error instanceof ApiError && error.status === 404;
    }
  }

  async function move() {
    setMoving(true);
    setFailure(null);
    try {
      await send();
    } catch (error) {
      if (error instanceof ApiError && error.status === 404 && (await gone())) {
        toast('This was removed');
        close();
        leave();
        return;
      }
      if (!(error instanceof ApiError)) console.error('Quillon could not finish this', error);
      setFailure((error instanceof ApiError && error.refusal) || FAILED);
      setMoving(false);
      return;
    }
    toast.success(movedSentence(to, cortelName));
    close();
    void reload().catch((error: unknown) => console.error('Quillon could not read the page again after a move', error));
  }

  return (
    <Dialog open onOpenChange={(open) => !open && !moving && close()}>
      <DialogContent>
        <DialogTitle>{moveQuestion(to)}</DialogTitle>
        <DialogDescription>
          {whoFinds(to, cortelName)} will be able to find it.{line ? ` ${line}.` : ''}
        </DialogDescription>
        {check.state === 'checking' && <p className="small muted">Checking the file it came from…</p>}
        {check.state === 'failed' && (
          <p className="small form-error">
            Couldn’t check whether a file goes with it.{' '}
            <Button variant="link" size="xs" onClick={retryCheck}>
              Try again
            </Button>
          </p>
        )}
        {check.state === 'done' && check.title !== null && (
          <label className="row small">
            <input type="checkbox" checked={withSource} onChange={(event) => setWithSource(event.target.checked)} />
            Also move {check.title} and what came from it
          </label>
        )}
        {failure && (
          <p className="small form-error" role="alert">
            {failure}
          </p>
        )}
        <DialogFooter>
          <Button variant="outline" disabled={moving} onClick={close}>
            Cancel
          </Button>
          <Button disabled={moving || check.state !== 'done'} onClick={() => void move()}>
            {moving ? 'Moving…' : 'Move'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
