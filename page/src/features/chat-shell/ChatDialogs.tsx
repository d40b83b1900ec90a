// A kept chat's row menu with its two dialogs: rename and delete. A failure stays in its dialog.
import { useState, type FormEvent } from 'react';
import type { Conversation } from '../../api/records';
import { Icon } from '../../kit/icons';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '../../kit/ui/dialog';
import { MenuItem } from '../../kit/ui/menu';
import { TITLE_MAX } from './chats';
import { useShell } from './context';
import { CHAT_GONE_TEXT, chatChangeFailure } from './failures';
import { RowMenu } from './RowMenu';

function RenameDialog({ chat, onClose }: { chat: Conversation; onClose: () => void }) {
  const { shell } = useShell();
  const [title, setTitle] = useState(chat.title);
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState<string | null>(null);
  const wanted = title.trim();
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving || wanted === '' || wanted === chat.title) return;
    setSaving(true);
    setFailed(null);
    try {
      const outcome = await shell.rename(chat.id, wanted);
      if (outcome === 'gone') toast(CHAT_GONE_TEXT);
      onClose();
    } catch (error) {
      console.error(`Renaming chat ${chat.id} failed`, error);
      setFailed(chatChangeFailure(error, 'rename'));
      setSaving(false);
    }
  };
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="cs-dialog">
        <DialogTitle>Rename chat</DialogTitle>
        <DialogDescription className="sr">Give this chat a name you will find it by.</DialogDescription>
        <form onSubmit={(event) => void submit(event)} className="cs-form">
          <label className="cs-field">
            <span className="small">Name</span>
            <input
              className="field"
              value={title}
              maxLength={TITLE_MAX}
              autoFocus
              onFocus={(event) => event.currentTarget.select()}
              onChange={(event) => setTitle(event.target.value)}
            />
          </label>
          {failed && (
            <p className="small error-text" role="alert">
              {failed}
            </p>
          )}
          <DialogFooter>
            <Button type="button" variant="ghost" onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" disabled={saving || wanted === '' || wanted === chat.title}>
              {saving ? 'Saving…' : 'Save'}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}

function DeleteDialog({ chat, onClose }: { chat: Conversation; onClose: () => void }) {
  const { shell } = useShell();
  const [deleting, setDeleting] = useState(false);
  const [failed, setFailed] = useState<string | null>(null);
  const remove = async () => {
    setDeleting(true);
    setFailed(null);
    try {
      const outcome = await shell.remove(chat.id);
      toast(outcome === 'already' ? 'This chat was already deleted.' : 'Chat deleted');
      onClose();
    } catch (error) {
      console.error(`Deleting chat ${chat.id} failed`, error);
      setFailed(chatChangeFailure(error, 'delete'));
      setDeleting(false);
    }
  };
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="cs-dialog" role="alertdialog">
        <DialogTitle>Delete “{chat.title}”?</DialogTitle>
        <DialogDescription>The chat and its answers are deleted. What you saved in Quillon stays. This can’t be undone.</DialogDescription>
        {failed && (
          <p className="small error-text" role="alert">
            {failed}
          </p>
        )}
        <DialogFooter>
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="destructive" disabled={deleting} onClick={() => void remove()}>
            {deleting ? 'Deleting…' : 'Delete'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export function ChatRowMenu({ chat }: { chat: Conversation }) {
  const [open, setOpen] = useState<'rename' | 'delete' | null>(null);
  const close = () => setOpen(null);
  return (
    <>
      <RowMenu name={chat.title}>
        {/* The dialog opens once the menu has closed, so the menu gives the focus back first. */}
        <MenuItem onSelect={() => setTimeout(() => setOpen('rename'))}>
          <Icon name="edit" /> Rename
        </MenuItem>
        <MenuItem destructive onSelect={() => setTimeout(() => setOpen('delete'))}>
          <Icon name="trash" /> Delete
        </MenuItem>
      </RowMenu>
      {open === 'rename' && <RenameDialog chat={chat} onClose={close} />}
      {open === 'delete' && <DeleteDialog chat={chat} onClose={close} />}
    </>
  );
}
