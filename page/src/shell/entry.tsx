// What runs when the page's script loads: the API client, the bridge object, and the root of this
// window (the quick bar's when the address asks for it, the main window's otherwise).
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { desktopClient } from '../api/desktop';
import { MainRoot } from './main-root';
import { makeNative } from './native';
import { announceSignedOut } from './session-ends';
import { desktopTransport } from './transport';
import { slots } from './views';

const { PipRoot } = slots;

export function start(): void {
  const client = desktopClient(localStorage, { onSignedOut: announceSignedOut });
  const automatic = (sourceId: string) =>
    desktopClient(localStorage, { onSignedOut: announceSignedOut, captureSource: sourceId });
  const element = document.getElementById('root');
  if (!element) throw new Error('Missing #root element');
  const native = makeNative(desktopTransport());
  const root = createRoot(element);
  if (new URLSearchParams(window.location.search).has('pip')) {
    document.documentElement.classList.add('pip');
    root.render(
      <StrictMode>
        <PipRoot client={client} native={native} />
      </StrictMode>,
    );
    return;
  }
  root.render(
    <StrictMode>
      <MainRoot client={client} native={native} automatic={automatic} />
    </StrictMode>,
  );
}
