// The sheet that records a meeting: it opens when the recording state asks for it. Its recorder
// is still to come; closing it returns the state to idle.
import { useCortel } from '../../shell/controller/controller';
import { Sheet, SheetContent, SheetTitle } from '../../kit/ui/dialog';

export function RecorderSheet(_props: { surface: string }) {
  const { rec, setRec } = useCortel();
  return (
    <Sheet open={rec.phase === 'asking'} onOpenChange={(open) => !open && setRec((current) => ({ ...current, phase: 'idle' }))}>
      <SheetContent aria-describedby={undefined}>
        <SheetTitle>Record a meeting</SheetTitle>
      </SheetContent>
    </Sheet>
  );
}
