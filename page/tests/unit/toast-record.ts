// A stand-in for the kit's toasts that records what was said, for tests that mock the toast
// module with it: vi.mock('<path>/kit/toast', () => import('<path>/tests/unit/toast-record')).
export const toasts: { kind: string; message: string; action?: { label: string; onClick: () => void } }[] = [];

const said = (kind: string) => (message: string, options?: { action?: { label: string; onClick: () => void } }) =>
  void toasts.push({ kind, message, ...(options?.action ? { action: options.action } : {}) });

export const toast = Object.assign(said('message'), { success: said('success'), error: said('error'), dismiss: () => {} });
export const Toaster = () => null;
