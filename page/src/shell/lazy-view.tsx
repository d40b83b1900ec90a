// A view whose code loads the first time it is drawn, or earlier when asked to, so that the
// window's first view does not wait for the code of views that come later or that nobody opens.
// Until the code is there, the view's place shows the fallback (nothing unless given); the view
// then draws as it would have.
import { type ComponentType, lazy, type ReactNode, Suspense, useState } from 'react';

export type LazyView<Props> = ComponentType<Props> & {
  /** Starts loading the view's code, once; the same promise on every call. */
  preload(): Promise<unknown>;
};

export function lazyView<Props extends object>(
  load: () => Promise<ComponentType<Props>>,
  fallback: ReactNode = null,
): LazyView<Props> {
  let loading: Promise<ComponentType<Props>> | undefined;
  let loaded: ComponentType<Props> | undefined;
  const preload = () =>
    (loading ??= load().then((view) => {
      loaded = view;
      return view;
    }));
  const Loaded = lazy(async () => ({ default: await preload() }));
  function LazyView(props: Props) {
    // A view whose code was there when it first drew mounts at once with the views around it,
    // as if it had never been apart (it hears the events sent right after); each keeps the way
    // it first drew, so that none is drawn anew when its code arrives.
    const [ready] = useState(() => loaded);
    if (ready) {
      const View = ready;
      return <View {...props} />;
    }
    return (
      <Suspense fallback={fallback}>
        <Loaded {...props} />
      </Suspense>
    );
  }
  return Object.assign(LazyView, { preload });
}
