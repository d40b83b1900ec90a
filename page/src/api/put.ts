// Sending one body straight to a storage address. The request carries no cookies and no session
// token: storage addresses are signed for this one body and need nothing else.

/** Sends one body to one address; gives the storage's entity tag, or null when it gave none. */
export type PutBody = (
  url: string,
  body: Blob,
  headers: Record<string, string>,
  onSent: (bytes: number) => void,
) => Promise<string | null>;

/**
 * A body that has sent nothing for this long has stalled. A slow connection that keeps sending
 * is never cut off, however large the body.
 */
export const STALL_MS = 60_000;

export const PUT_LOST = 'The upload lost its connection';
export const PUT_CANCELLED = 'The upload was cancelled';
export const PUT_TIMED_OUT = 'The upload timed out';

/** The default put: a request that reports its bytes as they leave (which fetch cannot do). */
export const putBody: PutBody = (url, body, headers, onSent) =>
  new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    let stall: ReturnType<typeof setTimeout> | undefined;
    let stalled = false;
    const alive = () => {
      clearTimeout(stall);
      stall = setTimeout(() => {
        stalled = true;
        request.abort();
      }, STALL_MS);
    };
    const fail = (message: string) => {
      clearTimeout(stall);
      reject(new Error(message));
    };
    request.open('PUT', url);
    for (const [name, value] of Object.entries(headers)) request.setRequestHeader(name, value);
    request.upload.onprogress = (event) => {
      alive();
      onSent(event.loaded);
    };
    request.onprogress = alive;
    request.onload = () => {
      clearTimeout(stall);
      if (request.status < 200 || request.status > 299) {
        reject(new Error(`Storage answered ${request.status}`));
        return;
      }
      onSent(body.size);
      resolve(request.getResponseHeader('etag'));
    };
    request.onerror = () => fail(PUT_LOST);
    request.ontimeout = () => fail(PUT_TIMED_OUT);
    request.onabort = () => fail(stalled ? PUT_TIMED_OUT : PUT_CANCELLED);
    alive();
    request.send(body);
  });
