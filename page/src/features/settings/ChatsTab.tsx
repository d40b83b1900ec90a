// "Chats": the person's chats in this cortel are theirs alone; all of them can be deleted at once
// after typing the phrase exactly.
import { useState } from 'react';
import { ApiError } from '../../api/client';
import { TypedConfirm } from '../../kit/confirm';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { failureText } from './parts';
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

export const DELETE_ALL_PHRASE = 'delete all chats';

/** What a failed delete-all says: an older page asks for a reload when the service lacks it. */
function deleteAllFailure(error: unknown): string {
  const notAvailable =
    error instanceof ApiError &&
    ((error.status === 403 && (error.body as { error?: unknown } | null)?.error === 'not_available') || error.status === 404);
  return notAvailable ? 'Reload to see the latest Quillon.' : failureText(error, 'That didn’t delete. Try again in a moment.');
}

export function ChatsTab({ session, cortel }: SettingsTabProps) {
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const name = session.cortel.name;

  async function deleteAll() {
    setBusy(true);
    setError(null);
    try {
      const deleted = await cortel.ask.deleteAllChats();
      toast.success(deleted > 0 ? `Deleted ${deleted} chats.` : 'There were no chats to delete.');
      setOpen(false);
      setTyped('');
    } catch (failure) {
      console.error('Quillon could not delete the chats', failure);
      setError(deleteAllFailure(failure));
      setTyped('');
    } finally {
      setBusy(false);
    }
  }

  return (
    <TabPage
      title="Chats"
      lead={`Your chats in ${name} are yours alone: no one else in it sees them, and AI tools don’t read them. They stay until you delete them. Delete one from its menu in the sidebar or in All chats.`}
    >
      <div className="settings-card">
        <strong>Delete all chats</strong>
        <p className="settings-note">Deletes every chat you had in this cortel. What you saved stays.</p>
        <div>
          <Button variant="destructive" size="sm" onClick={() => setOpen(true)}>
            Delete all chats…
          </Button>
        </div>
      </div>
      <TypedConfirm
        open={open}
        onOpenChange={(next) => {
          setOpen(next);
          if (!next) setError(null);
        }}
        title="Delete all your chats?"
        body={`Every chat you had in ${name} is deleted, with its answers. What you saved stays. This can’t be undone.`}
        word={DELETE_ALL_PHRASE}
        action="Delete"
        busyAction="Deleting…"
        busy={busy}
        error={error}
        typed={typed}
        onTyped={setTyped}
        onConfirm={() => void deleteAll()}
      />
    </TabPage>
  );
}
