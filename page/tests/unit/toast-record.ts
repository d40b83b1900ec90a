// A stand-in for the kit's toasts that records what was said, for tests that mock the toast
// module with it: vi.mock('<path>/kit/toast', () => import('<path>/tests/unit/toast-record')).
type Action = { label: string; onClick: () => void };
export const toasts: { kind: string; message: string; action?: Action }[] = [];
/** What stays on screen now, by toast id: a toast given an id, until it is dismissed. */
export const onScreen = new Map<string | number, { message: string; duration: number | undefined }>();

const said = (kind: string) => (message: string, options?: { action?: Action; id?: string | number; duration?: number }) => {
  toasts.push({ kind, message, ...(options?.action ? { action: options.action } : {}) });
  if (options?.id !== undefined) onScreen.set(options.id, { message, duration: options.duration });
};

export const toast = Object.assign(said('message'), {
  success: said('success'),
  error: said('error'),
  dismiss: (id?: string | number) => void (id === undefined ? onScreen.clear() : onScreen.delete(id)),
});
export const Toaster = () => null;
