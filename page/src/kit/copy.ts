// Copying a line the person pastes elsewhere (a command, a link or a prompt), with a word that it
// worked or that it did not.
import { toast } from './toast';

export function copyText(text: string): void {
  navigator.clipboard.writeText(text).then(
    () => toast('Copied'),
    (error: unknown) => {
      console.error('Quillon could not copy to the clipboard', error);
      toast.error('That did not copy. Select the text and copy it yourself.');
    },
  );
}
