// A view whose code loads the first time it is drawn, or earlier when asked to, so that the
// window's first view does not wait for the code of views that come later or that nobody opens.
// Until the code is there, the view's place shows the fallback (nothing unless given); the view
// then draws as it would have.
import { type ComponentType, lazy, type ReactNode, Suspense } from 'react';

export type LazyView<Props> = ComponentType<Props> & {
  /** Starts loading the view's code, once; the same promise on every call. */
  preload(): Promise<unknown>;
};

export function lazyView<Props extends object>(
  load: () => Promise<ComponentType<Props>>,
  fallback: ReactNode = null,
): LazyView<Props> {
  let loading: Promise<ComponentType<Props>> | undefined;
  const preload = () => (loading ??= load());
  const Loaded = lazy(async () => ({ default: await preload() }));
  function LazyView(props: Props) {
    return (
      <Suspense fallback={fallback}>
        <Loaded {...props} />
      </Suspense>
    );
  }
  return Object.assign(LazyView, { preload });
}
