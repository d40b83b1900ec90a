// The main window's first view as the document itself brings it, so that it is drawn before any
// script has loaded: the opening view with the launch animation's first frame over it, exactly as
// the app root first draws them (React replaces them with its own, the same, on its first render).
// Built into index.html at build time (vite.config.ts). A small script in the page's head hides
// what the app will not draw: all of it in the quick bar's window and on the first-run page, the
// launch animation once it has played in this window.
import { renderToStaticMarkup } from 'react-dom/server';
import { LaunchAnimation, launchSeenKey } from '../kit/launch';
import { productName } from '../kit/mark';
import { Opening } from './opening';

/** The attribute on the document's own elements, and on the page's root element what to hide. */
const attribute = 'data-first-paint';

/** The markup inside #root: each element marked as the document's own. */
export function firstPaintMarkup(): string {
  const mark = (markup: string) => markup.replace(/^<div /, `<div ${attribute}="" `);
  return mark(renderToStaticMarkup(<Opening productName={productName} />)) + mark(renderToStaticMarkup(<LaunchAnimation name={productName} force />));
}

/** What of the document's view the app would not draw in this window: "all", "launch" or "". */
export function hiddenAtFirstPaint(search: string, launchSeen: boolean): string {
  const query = new URLSearchParams(search);
  if (query.has('pip') || query.has('onboarding')) return 'all';
  return launchSeen ? 'launch' : '';
}

/** The head's script: marks the root element with what to hide. */
export function firstPaintScript(): string {
  return `(function () {
  var hiddenAtFirstPaint = ${hiddenAtFirstPaint.toString()};
  var seen = false;
  try { seen = sessionStorage.getItem(${JSON.stringify(launchSeenKey)}) !== null; } catch (e) {}
  document.documentElement.setAttribute(${JSON.stringify(attribute)}, hiddenAtFirstPaint(location.search, seen));
})();`;
}

/** The head's style that hides it. */
export const firstPaintStyle =
  `html[${attribute}="all"] #root > [${attribute}], html[${attribute}="launch"] #root > .launch[${attribute}] { display: none; }`;
