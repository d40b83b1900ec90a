// The sheet that asks before Quillon adds its entry to a coding tool's settings file, showing the
// exact entry it adds.
import { useState } from 'react';
import { TOOL_NAMES } from '../../api/ai-tools';
import { Button } from '../../kit/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '../../kit/ui/dialog';
import type { HookPlan } from '../../bridge/records';
import { COMPUTER, type HookTool, shortPath } from './desktop-words';
import { refusal } from './rows';

export interface PendingPlan {
  tool: HookTool;
  plan: HookPlan;
}

export function HookSheet({ pending: { tool, plan }, confirm, close }: { pending: PendingPlan; confirm: () => Promise<void>; close: () => void }) {
  const [adding, setAdding] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const name = TOOL_NAMES[tool];
  const path = shortPath(plan.file);
  const add = async () => {
    setAdding(true);
    setFailure(null);
    try {
      await confirm();
      close();
    } catch (error) {
      setFailure(refusal(error));
    } finally {
      setAdding(false);
    }
  };
  const how = plan.fileExists
    ? `adds this entry to ${path}. Everything else in the file stays as it is, and a copy of it is kept first.`
    : `creates ${path} with this entry.`;
  return (
    <Dialog open onOpenChange={(open) => !open && close()}>
      <DialogContent className="hook-sheet">
        <DialogTitle>{`Save your ${name} sessions?`}</DialogTitle>
        <DialogDescription>
          {`When a ${name} session ends, Quillon reads it on this ${COMPUTER}, takes out keys and codes, and saves what you decided. Its own guesses wait in To check.`}
        </DialogDescription>
        <p className="dialog-text">{`To hear when a session ends, Quillon ${how} Turning it off takes the entry out again.`}</p>
        <pre className="settings-code" aria-label={`What Quillon adds to ${path}`}>{plan.adds}</pre>
        {plan.problem !== null && <p className="settings-error" role="alert">{plan.problem}</p>}
        {failure !== null && <p className="settings-error" role="alert">{failure}</p>}
        <DialogFooter>
          <Button variant="outline" onClick={close}>Cancel</Button>
          <Button disabled={adding || plan.problem !== null} onClick={() => void add()}>{adding ? 'Adding…' : 'Add and turn on'}</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
