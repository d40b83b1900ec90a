// The settings dialog, open while the address is a settings address. Its tabs are still to come;
// closing it goes back to the page behind it.
import { Dialog, DialogContent, DialogTitle } from '../../kit/ui/dialog';
import { goTo, hashOf, type Route } from '../../shell/router';

export interface SettingsDialogProps {
  open: boolean;
  tab?: string;
  sub?: string;
  /** The route of the page behind the dialog. */
  behind: Route;
}

export function SettingsDialog({ open, tab, sub, behind }: SettingsDialogProps) {
  return (
    <Dialog open={open} onOpenChange={(next) => !next && goTo(hashOf(behind))}>
      <DialogContent aria-describedby={undefined} data-tab={tab ?? ''} data-sub={sub ?? ''} className="settings-dialog">
        <DialogTitle>Settings</DialogTitle>
      </DialogContent>
    </Dialog>
  );
}
