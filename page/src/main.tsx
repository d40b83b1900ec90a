import './kit/styles/index.css';

// Each window loads only the code it shows: the quick bar ("?pip") its own small root, the main
// window the app.
const entry = new URLSearchParams(window.location.search).has('pip')
  ? import('./shell/features').then((table) => ({ start: table.startQuickBar }))
  : import('./shell/entry');
entry.then(
  ({ start }) => void start(),
  (error: unknown) => console.error('Quillon could not load this window’s page', error),
);
