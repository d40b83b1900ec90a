// Reading the service's event streams. The service ends every event with two line feeds and puts
// one JSON value in its data; nothing else is accepted. A general reader for the event-stream
// format would also take carriage returns as line ends, which the service never sends: a stream
// that arrives with them is damaged on the way and must fail rather than be half read.

const EVENT_END = '\n\n';
const DATA = 'data:';

/** The data text of one event, or null when it carries none (names, ids and comments only). */
export function dataOf(event: string): string | null {
  const lines = event
    .split('\n')
    .filter((line) => line.startsWith(DATA))
    .map((line) => line.slice(DATA.length).replace(/^\s+/, ''));
  const data = lines.join('\n');
  return data === '' ? null : data;
}

/**
 * The data text of each event, in order, as the bytes arrive. An event cut across network reads
 * waits for its end; what is left when the stream ends is not a whole event and is dropped. When
 * the reader stops early (a bad event, an answer that came before the end), the body is cancelled
 * so the connection does not stay open.
 */
export async function* eventData(body: ReadableStream<Uint8Array>): AsyncGenerator<string, void, undefined> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let pending = '';
  let ended = false;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) {
        ended = true;
        return;
      }
      pending += decoder.decode(value, { stream: true });
      for (let end = pending.indexOf(EVENT_END); end >= 0; end = pending.indexOf(EVENT_END)) {
        const data = dataOf(pending.slice(0, end));
        pending = pending.slice(end + EVENT_END.length);
        if (data !== null) yield data;
      }
    }
  } finally {
    if (!ended) await reader.cancel().catch(() => undefined);
    reader.releaseLock();
  }
}
