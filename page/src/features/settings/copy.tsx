// Copying a line the person pastes elsewhere: a command, a link or a prompt.
import { copyText } from '../../kit/copy';
import { Button } from '../../kit/ui/button';

export { copyText };

/** A command or address shown as code, with its copy button. */
export function CopyLine({ text, label = 'Copy', primary }: { text: string; label?: string; primary?: boolean }) {
  return (
    <div className="settings-command">
      <code className="settings-code">{text}</code>
      <Button variant={primary ? 'default' : 'outline'} size="sm" onClick={() => copyText(text)}>{label}</Button>
    </div>
  );
}
