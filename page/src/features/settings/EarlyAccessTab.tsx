// "Early access", for the service's administrators: requests to join from the product's web site,
// newest first, 50 to a page; approving one lets the person make an account.
import { useState } from 'react';
import type { Answered } from '../../api/client';
import { EmptyState } from '../../kit/empty';
import { type Clock, shortDate } from '../../kit/format';
import { useLoad } from '../../kit/load';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { whenLabel } from './company-history';
import { PAGE_SIZE, pageSpan } from './paging';
import { Loaded, failureText } from './parts';
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

type Filter = 'pending' | 'approved' | 'all';
type Request = Answered<'listEarlyAccess'>['requests'][number];
type Result = Answered<'approveEarlyAccess'> & { at: string };

const FILTERS: readonly { id: Filter; label: string }[] = [
  { id: 'pending', label: 'Pending' },
  { id: 'approved', label: 'Approved' },
  { id: 'all', label: 'All' },
];

const LIST_NAMES: Record<Request['list'], string> = {
  'early-access': 'Early access',
  card: 'Card waitlist',
  desktop: 'Desktop app',
  mobile: 'Mobile app',
  news: 'Product news',
};

export function EarlyAccessTab({ client, session }: SettingsTabProps) {
  const [filter, setFilter] = useState<Filter>('pending');
  const [offset, setOffset] = useState(0);
  const [results, setResults] = useState<Record<string, Result>>({});
  const [busy, setBusy] = useState<string | null>(null);
  const requests = useLoad(() => client.call('listEarlyAccess', { query: { status: filter, limit: PAGE_SIZE, offset } }), [client, filter, offset]);
  const clock: Clock = { now: Date.now(), timeZone: session.timeZone };

  function choose(next: Filter) {
    setFilter(next);
    setOffset(0);
    setResults({});
  }

  async function answer(request: Request, again: boolean) {
    if (busy) return;
    setBusy(request.email);
    try {
      const body = { email: request.email };
      const result = again ? await client.call('resendEarlyAccessInvite', { body }) : await client.call('approveEarlyAccess', { body });
      setResults((known) => ({ ...known, [request.email]: { ...result, at: request.approvedAt ?? new Date().toISOString() } }));
      if (!result.emailed) toast.error('Invited, but the email didn’t send');
      else toast.success(again ? `Sent the invite to ${request.email} again` : `Invited ${request.email}`);
    } catch (error) {
      console.error('Quillon could not answer a request', error);
      toast.error(failureText(error));
    } finally {
      setBusy(null);
    }
  }

  return (
    <TabPage
      title="Early access"
      lead="People who asked to join on the Quillon web site, newest first. Approve lets the person make an account and emails them a link to sign in."
    >
      <div className="settings-strip" role="tablist" aria-label="Requests">
        {FILTERS.map((entry) => (
          <Button key={entry.id} role="tab" size="sm" variant={entry.id === filter ? 'secondary' : 'ghost'} aria-selected={entry.id === filter} onClick={() => choose(entry.id)}>
            {entry.label}
          </Button>
        ))}
      </div>
      <Loaded load={requests}>
        {(data) => {
          const span = pageSpan(offset, data.requests.length, data.total);
          if (data.requests.length === 0) {
            return <EmptyState compact title={filter === 'pending' ? 'No one is waiting for an answer' : 'No requests yet'} line="New requests from the website show here." />;
          }
          return (
            <>
              <table className="settings-table">
                <thead>
                  <tr>
                    <th>Email</th>
                    <th>List</th>
                    <th>Role</th>
                    <th>Team size</th>
                    <th>AI tools</th>
                    <th>When</th>
                    <th>Status</th>
                    <th>
                      <span className="sr">Actions</span>
                    </th>
                  </tr>
                </thead>
                <tbody>
                  {data.requests.map((request) => {
                    const result = results[request.email];
                    const approved = result !== undefined || request.status === 'approved';
                    const emailed = result?.emailed ?? request.emailed;
                    const at = result?.at ?? request.approvedAt;
                    return (
                      <tr key={request.email} data-request={request.email}>
                        <td>
                          {request.email}
                          {request.name && (
                            <>
                              <br />
                              <span className="settings-note">{request.name}</span>
                            </>
                          )}
                        </td>
                        <td>{LIST_NAMES[request.list]}</td>
                        <td>{request.role ?? ''}</td>
                        <td>{request.teamSize ?? ''}</td>
                        <td>{request.aiTools.length > 0 ? request.aiTools.join(', ') : '—'}</td>
                        <td>{whenLabel(request.createdAt, clock)}</td>
                        <td>{!approved ? 'Waiting' : emailed ? `Invited ${at ? shortDate(at, clock) : ''}`.trim() : 'Invited, but the email didn’t send'}</td>
                        <td>
                          <Button size="xs" variant="outline" disabled={busy === request.email} onClick={() => void answer(request, approved)}>
                            {approved ? 'Resend' : 'Approve'}
                          </Button>
                        </td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
              {span && (
                <div className="settings-command">
                  <span>{span.label}</span>
                  <Button size="sm" variant="outline" disabled={!span.newer} onClick={() => setOffset(Math.max(0, offset - PAGE_SIZE))}>
                    Newer
                  </Button>
                  <Button size="sm" variant="outline" disabled={!span.older} onClick={() => setOffset(offset + PAGE_SIZE)}>
                    Older
                  </Button>
                </div>
              )}
            </>
          );
        }}
      </Loaded>
    </TabPage>
  );
}
