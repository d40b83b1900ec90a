import { Toaster as Engine, toast as engine } from 'sonner';
import { useAppearance } from './appearance';
import { Icon } from './icons';
import { play } from './sounds';

export interface ToastOptions {
  /** A button in the toast, such as "Undo". */
  action?: { label: string; onClick: () => void };
  /** A toast with the same id replaces the one still showing. */
  id?: string | number;
  /** Milliseconds; 4000 unless given, Infinity keeps it until dismissed. */
  duration?: number;
}

type Kind = 'message' | 'success' | 'error';

// Toasts still on screen, so that a replacement under the same id does not sound again.
const showing = new Set<string | number>();
let made = 0;

function show(kind: Kind, message: string, options: ToastOptions = {}): string | number {
  const id = options.id ?? `qv-toast-${++made}`;
  const fresh = !showing.has(id);
  showing.add(id);
  const gone = () => showing.delete(id);
  engine[kind](message, {
    id,
    duration: options.duration,
    action: options.action,
    onAutoClose: gone,
    onDismiss: gone,
  });
  if (fresh && kind === 'success') play('saved');
  if (fresh && kind === 'error') play('error');
  return id;
}

/** Shows a toast at the bottom of the window. */
export const toast = Object.assign((message: string, options?: ToastOptions) => show('message', message, options), {
  success: (message: string, options?: ToastOptions) => show('success', message, options),
  error: (message: string, options?: ToastOptions) => show('error', message, options),
  dismiss: (id?: string | number) => {
    engine.dismiss(id);
  },
});

/** The toaster of a page root: bottom centre, in the page's theme, at most three at a time. */
export function Toaster() {
  const { theme } = useAppearance();
  return (
    <Engine
      theme={theme}
      position="bottom-center"
      visibleToasts={3}
      duration={4000}
      icons={{ success: <Icon name="check" />, error: <Icon name="info" /> }}
      toastOptions={{
        unstyled: true,
        classNames: { toast: 'qv-toast', title: 'qv-toast-text', actionButton: 'btn outline xs' },
      }}
    />
  );
}
