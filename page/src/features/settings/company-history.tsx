// The change history of the company, and its download as a CSV file made in the page.
import type { Answered } from '../../api/client';
import { type Clock, clockTime, dayDifference, shortDate } from '../../kit/format';
import { EmptyState } from '../../kit/empty';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { CompanyLoaded, useCortelLoad } from './company-parts';
import { HISTORY_FILE, historyCsv } from './history-csv';
import type { SettingsTabProps } from './tab-props';

type Entry = Answered<'getChangeHistory'>['entries'][number];

/** "Today 09:05", "Yesterday 17:40" or "Tue 3 Mar 09:05". */
export function whenLabel(at: string, clock: Clock): string {
  const days = dayDifference(at, clock);
  const time = clockTime(at, clock);
  if (days === 0) return `Today ${time}`;
  if (days === 1) return `Yesterday ${time}`;
  return `${shortDate(at, clock)} ${time}`;
}

function download(entries: readonly Entry[]): void {
  const file = new Blob([historyCsv(entries)], { type: 'text/csv;charset=utf-8' });
  const address = URL.createObjectURL(file);
  const link = document.createElement('a');
  link.href = address;
  link.download = HISTORY_FILE;
  document.body.append(link);
  link.click();
  link.remove();
  // The download has taken the file by the time the next task runs.
  setTimeout(() => URL.revokeObjectURL(address), 0);
  toast.success(`Downloaded ${HISTORY_FILE}`);
}

export function HistoryPage({ client, session }: SettingsTabProps) {
  const history = useCortelLoad(session.cortel.id, () => client.call('getChangeHistory'), [client]);
  const clock: Clock = { now: Date.now(), timeZone: session.timeZone };
  return (
    <CompanyLoaded load={history}>
      {({ entries }) => (
        <>
          <div className="settings-command">
            <p className="settings-note" style={{ flex: 1 }}>
              Every change to people, access, tools and data. Kept 90 days on Team.
            </p>
            <Button size="sm" variant="outline" disabled={entries.length === 0} onClick={() => download(entries.slice(0, 200))}>
              Download latest 200
            </Button>
          </div>
          {entries.length === 0 ? (
            <EmptyState compact title="No changes yet" line="Changes to people, access and tools show up here." />
          ) : (
            <table className="settings-table">
              <thead>
                <tr>
                  <th>When</th>
                  <th>Who</th>
                  <th>What</th>
                </tr>
              </thead>
              <tbody>
                {entries.map((entry, index) => (
                  <tr key={index}>
                    <td>{whenLabel(entry.at, clock)}</td>
                    <td>{entry.person.name}</td>
                    <td>{entry.action}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </>
      )}
    </CompanyLoaded>
  );
}
