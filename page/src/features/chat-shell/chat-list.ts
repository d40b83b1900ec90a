// A list of kept chats, loaded again whenever the chats change; while a reload of the same list
// runs, the previous answer stays shown.
import { useEffect, useMemo, useState } from 'react';
import type { ApiClient, CallArgs } from '../../api/client';
import type { Recents } from './context';

type Query = NonNullable<CallArgs<'listConversations'>['query']>;

export function useChatList(client: ApiClient, query: Query, version: number, what: string): Recents {
  const key = JSON.stringify(query);
  const [result, setResult] = useState<{ key: string; chats?: Recents['chats']; error?: unknown } | null>(null);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let current = true;
    client.call('listConversations', { query: JSON.parse(key) as Query }).then(
      ({ conversations }) => current && setResult({ key, chats: conversations }),
      (error: unknown) => {
        if (!current) return;
        console.error(`Loading ${what} failed`, error);
        setResult({ key, error });
      },
    );
    return () => {
      current = false;
    };
  }, [client, key, version, attempt, what]);
  const fresh = result?.key === key ? result : null;
  return useMemo(() => ({ chats: fresh?.chats, error: fresh?.error, retry: () => setAttempt((n) => n + 1) }), [fresh]);
}
