// The titles of the panel's pages that come from the service: each fetched once per shell. A
// failure leaves the kind's name; unless the page is gone (404) or refused (400) it is asked again
// the next time the title is wanted.
import { useEffect, useReducer } from 'react';
import type { ApiClient } from '../../api/client';
import { isStatus } from './failures';
import { itemKey, kindNames, type PanelItem } from './panel';

interface TitleBook {
  titles: Map<string, string>;
  asking: Set<string>;
  settled: Set<string>;
  listeners: Set<() => void>;
}

const books = new WeakMap<object, TitleBook>();

function bookOf(owner: object): TitleBook {
  let book = books.get(owner);
  if (!book) {
    book = { titles: new Map(), asking: new Set(), settled: new Set(), listeners: new Set() };
    books.set(owner, book);
  }
  return book;
}

async function fetchTitle(client: ApiClient, item: PanelItem): Promise<string | null> {
  switch (item.kind) {
    case 'doc':
      return (await client.call('getDocument', { params: { id: item.id } })).document.title;
    case 'note':
      return (await client.call('getMemory', { params: { id: item.id } })).memory.text;
    case 'meeting':
      return (await client.call('getMeeting', { params: { id: item.id } })).title;
    default:
      return null;
  }
}

function ask(book: TitleBook, client: ApiClient, item: PanelItem): void {
  const key = itemKey(item);
  if (book.settled.has(key) || book.asking.has(key)) return;
  book.asking.add(key);
  fetchTitle(client, item).then(
    (title) => {
      book.settled.add(key);
      if (title) book.titles.set(key, title);
    },
    (error: unknown) => {
      console.error(`No title for ${key}`, error);
      if (isStatus(error, 404, 400)) book.settled.add(key);
    },
  ).finally(() => {
    book.asking.delete(key);
    for (const listener of book.listeners) listener();
  });
}

/** The fetched title of an item, or a title it has by itself, or its kind's name meanwhile. */
export function useItemTitles(owner: object, client: ApiClient, items: readonly PanelItem[], own: (item: PanelItem) => string | null): (item: PanelItem) => string {
  const book = bookOf(owner);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    book.listeners.add(redraw);
    return () => void book.listeners.delete(redraw);
  }, [book]);
  useEffect(() => {
    for (const item of items) if (item.kind === 'doc' || item.kind === 'note' || item.kind === 'meeting') ask(book, client, item);
  }, [book, client, items]);
  return (item) => book.titles.get(itemKey(item)) ?? own(item) ?? kindNames[item.kind];
}
