// Copying a line the person pastes elsewhere: a command, a link or a prompt.
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';

export function copyText(text: string): void {
  navigator.clipboard.writeText(text).then(
    () => toast('Copied'),
    (error: unknown) => {
      console.error('Quillon could not copy to the clipboard', error);
      toast.error('That did not copy. Select the text and copy it yourself.');
    },
  );
}

/** A command or address shown as code, with its copy button. */
export function CopyLine({ text, label = 'Copy', primary }: { text: string; label?: string; primary?: boolean }) {
  return (
    <div className="settings-command">
      <code className="settings-code">{text}</code>
      <Button variant={primary ? 'default' : 'outline'} size="sm" onClick={() => copyText(text)}>{label}</Button>
    </div>
  );
}
