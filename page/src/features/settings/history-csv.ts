// The change history as a CSV file a spreadsheet opens safely: a cell that a spreadsheet would
// read as a formula gets a leading apostrophe, and a cell that would break the row is quoted.

export interface HistoryRow {
  at: string;
  person: { name: string };
  action: string;
  category: string;
}

export const HISTORY_FILE = 'change_history.csv';
const HEADER = ['When', 'Who', 'What', 'Kind'];
const FORMULA_START = /^[=+\-@\t\r]/;
const NEEDS_QUOTES = /["\r\n,]/;

export function csvCell(value: string): string {
  const safe = FORMULA_START.test(value) ? `'${value}` : value;
  return NEEDS_QUOTES.test(safe) ? `"${safe.replaceAll('"', '""')}"` : safe;
}

export function historyCsv(entries: readonly HistoryRow[]): string {
  const rows = [HEADER, ...entries.map((entry) => [entry.at, entry.person.name, entry.action, entry.category])];
  return rows.map((row) => row.map(csvCell).join(',')).join('\r\n');
}
