// The quick "Ask or save" panel over the page. Its ask box is still to come.
import { useCortel } from '../../shell/controller/controller';
import { Dialog, DialogContent, DialogTitle } from '../../kit/ui/dialog';

export function QuickPanel() {
  const { panelOpen, setPanelOpen } = useCortel();
  return (
    <Dialog open={panelOpen} onOpenChange={setPanelOpen}>
      <DialogContent aria-describedby={undefined} className="quick-panel">
        <DialogTitle>Ask or save</DialogTitle>
      </DialogContent>
    </Dialog>
  );
}
