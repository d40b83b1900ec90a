// The sheet that adds files, links, chat history, bookmarks and apps. Still to come.
import { useCortel } from '../../shell/controller/controller';
import { Dialog, DialogContent, DialogTitle } from '../../kit/ui/dialog';

export function AddSheet() {
  const { addOpen, setAddOpen } = useCortel();
  return (
    <Dialog open={addOpen} onOpenChange={setAddOpen}>
      <DialogContent aria-describedby={undefined} className="add-sheet">
        <DialogTitle>Add to your cortel</DialogTitle>
      </DialogContent>
    </Dialog>
  );
}
