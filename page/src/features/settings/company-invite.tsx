// The invite sheet: the addresses typed are sent one after another, each with its own result; the
// field keeps only the addresses that failed.
import { useId, useState } from 'react';
import type { ApiClient } from '../../api/client';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { type MemberRole, ROLE_NAMES } from './company-parts';
import { INVITED, NOT_AN_EMAIL, inviteAddresses, inviteFailure, isEmail, sendLabel } from './invites';
import { Field, FormSheet } from './parts';

interface Result {
  email: string;
  line: string;
}

export function InviteSheet({
  open,
  onOpenChange,
  client,
  cortelName,
  roles,
  onInvited,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  client: ApiClient;
  cortelName: string;
  roles: readonly MemberRole[];
  onInvited: () => void;
}) {
  const [text, setText] = useState('');
  const [role, setRole] = useState<MemberRole>('member');
  const [sending, setSending] = useState(false);
  const [results, setResults] = useState<Result[] | null>(null);
  const ids = { emails: useId(), role: useId() };
  const addresses = inviteAddresses(text);

  function close(next: boolean) {
    if (!next) {
      setText('');
      setResults(null);
    }
    onOpenChange(next);
  }

  async function send() {
    setSending(true);
    const lines: Result[] = [];
    for (const email of addresses) {
      if (!isEmail(email)) {
        lines.push({ email, line: NOT_AN_EMAIL });
        continue;
      }
      try {
        await client.call('inviteMember', { body: { email, role } });
        lines.push({ email, line: INVITED });
      } catch (error) {
        lines.push({ email, line: inviteFailure(error) });
      }
    }
    setSending(false);
    const sent = lines.filter((result) => result.line === INVITED).length;
    if (sent > 0) onInvited();
    if (sent === lines.length) {
      toast.success(`${sent} ${sent === 1 ? 'invite' : 'invites'} sent`);
      close(false);
      return;
    }
    setResults(lines);
    setText(lines.filter((result) => result.line !== INVITED).map((result) => result.email).join('\n'));
  }

  return (
    <FormSheet
      open={open}
      onOpenChange={close}
      title="Invite people"
      line={`They join ${cortelName} when they sign in with the email you invite.`}
      foot={
        results ? (
          <Button variant="outline" onClick={() => close(false)}>
            Close
          </Button>
        ) : (
          <Button disabled={sending || addresses.length === 0} onClick={() => void send()}>
            {sendLabel(addresses.length, sending)}
          </Button>
        )
      }
    >
      <Field label="Emails" id={ids.emails} hint="Separate them with commas or put each on its own line.">
        <textarea
          id={ids.emails}
          className="field"
          rows={4}
          placeholder={'ana@example.com, li@example.com'}
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            setResults(null);
          }}
        />
      </Field>
      <Field label="Role" id={ids.role}>
        <select id={ids.role} className="field" value={role} onChange={(event) => setRole(event.target.value as MemberRole)}>
          {roles.map((choice) => (
            <option key={choice} value={choice}>
              {ROLE_NAMES[choice]}
            </option>
          ))}
        </select>
      </Field>
      {results && (
        <ul className="settings-results" aria-label="Results">
          {results.map((result) => (
            <li key={result.email} data-email={result.email}>
              {result.email}: {result.line}
            </li>
          ))}
        </ul>
      )}
    </FormSheet>
  );
}
