// The connection kit: the connection service's page in a frame above the window. The service's
// page signs the person in to the app (in a popup of its own) and then tells this page how it
// went, as a message from the service's origin: "connect", "close" or "error". Messages from
// any other origin or any other frame are not listened to.
import type { WindowOutcome } from '../../controller/types';

/** The mark every message of the kit carries, so that other messages of its origin are skipped. */
export const KIT_MARK = 'quillon-connect';

const CLOSE_LABEL = 'Close';
const FRAME_TITLE = 'Connect an app';
// The kit draws itself, apart from the page's stylesheet, as the service's own kits do.
// Above any dialog, and taking the pointer even while a modal dialog holds it for itself.
const COVER_STYLE = 'position:fixed;inset:0;z-index:60;pointer-events:auto;display:grid;place-items:center;background:rgba(20,20,24,0.45)';
const FRAME_STYLE = 'width:min(440px,calc(100vw - 32px));height:min(560px,calc(100vh - 64px));border:0;border-radius:12px;background:#fff';
const CLOSE_STYLE = 'position:fixed;top:16px;right:16px';

/** What one of the kit's messages says, when it says how the window ended. */
export function outcomeOf(data: unknown): WindowOutcome | null {
  if (typeof data !== 'object' || data === null) return null;
  const message = data as Record<string, unknown>;
  if (message.kit !== KIT_MARK) return null;
  if (message.type === 'connect' || message.type === 'close') return message.type;
  if (message.type === 'error') {
    return {
      type: typeof message.errorType === 'string' ? message.errorType : 'unknown_error',
      message: typeof message.message === 'string' ? message.message : 'The connection window failed.',
    };
  }
  return null;
}

/** Shows the service's connect page for `token` and waits for the first outcome it tells. */
export function connectWindow(token: string, address: string, doc: Document = document): Promise<WindowOutcome> {
  const origin = new URL(address).origin;
  const cover = doc.createElement('div');
  cover.className = 'connect-kit';
  cover.style.cssText = COVER_STYLE;
  cover.setAttribute('role', 'dialog');
  cover.setAttribute('aria-label', FRAME_TITLE);
  const frame = doc.createElement('iframe');
  frame.className = 'connect-kit-frame';
  frame.style.cssText = FRAME_STYLE;
  frame.title = FRAME_TITLE;
  frame.src = `${address}/kit?token=${encodeURIComponent(token)}`;
  // The sign-in runs in a popup the service's page opens; nothing else of this window is its.
  frame.setAttribute('sandbox', 'allow-scripts allow-same-origin allow-popups allow-popups-to-escape-sandbox allow-forms');
  const close = doc.createElement('button');
  close.type = 'button';
  close.className = 'btn secondary connect-kit-close';
  close.style.cssText = CLOSE_STYLE;
  close.textContent = CLOSE_LABEL;
  cover.append(frame, close);

  return new Promise((resolve) => {
    const view = doc.defaultView ?? window;
    const end = (outcome: WindowOutcome) => {
      view.removeEventListener('message', heard);
      doc.removeEventListener('keydown', escape);
      cover.remove();
      resolve(outcome);
    };
    const heard = (event: MessageEvent) => {
      if (event.origin !== origin || !event.source || event.source !== frame.contentWindow) return;
      const outcome = outcomeOf(event.data);
      if (outcome) end(outcome);
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key === 'Escape') end('close');
    };
    view.addEventListener('message', heard);
    doc.addEventListener('keydown', escape);
    close.addEventListener('click', () => end('close'));
    doc.body.append(cover);
  });
}
