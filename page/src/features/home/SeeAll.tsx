import { useState, type ReactNode } from 'react';
import { Button } from '../../kit/ui/button';

const SHOWN = 3;

/** A list of home: the first three rows, with "See all {n}" to show the rest and "Show fewer". */
export function SeeAll<T>({ items, row }: { items: readonly T[]; row: (item: T, index: number) => ReactNode }) {
  const [all, setAll] = useState(false);
  const shown = all ? items : items.slice(0, SHOWN);
  return (
    <>
      <ul className="home-list">{shown.map(row)}</ul>
      {items.length > SHOWN && (
        <Button variant="link" size="xs" onClick={() => setAll(!all)}>
          {all ? 'Show fewer' : `See all ${items.length}`}
        </Button>
      )}
    </>
  );
}
