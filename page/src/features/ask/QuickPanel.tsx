// The quick "Ask or save" panel over the page: one box, closed after each send.
import { useCortelData, useSlice } from '../../controller/controller';
import { AskBox } from '../../domain/ask-box/AskBox';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '../../kit/ui/dialog';

export function QuickPanel() {
  const { session } = useCortelData();
  const { panelOpen, setPanelOpen } = useSlice('ask');
  return (
    <Dialog open={panelOpen} onOpenChange={setPanelOpen}>
      <DialogContent className="quick-panel" data-view="Ask or save">
        <DialogTitle className="section-label">Ask or save · {session.cortel.name}</DialogTitle>
        <DialogDescription className="sr">Ask a question, find a file, or type a note to save.</DialogDescription>
        <AskBox id="qp" autoFocus unkept onSent={() => setPanelOpen(false)} />
      </DialogContent>
    </Dialog>
  );
}
