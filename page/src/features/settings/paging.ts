// Pages of a long list of requests, 50 at a time, newest first.

export const PAGE_SIZE = 50;

export interface PageSpan {
  /** "51–100 of 120". */
  label: string;
  newer: boolean;
  older: boolean;
}

/** Where a page stands among `total`; none when everything fits on one page. */
export function pageSpan(offset: number, shown: number, total: number): PageSpan | null {
  if (total <= PAGE_SIZE) return null;
  const first = shown === 0 ? offset : offset + 1;
  return { label: `${first}–${offset + shown} of ${total}`, newer: offset > 0, older: offset + PAGE_SIZE < total };
}
