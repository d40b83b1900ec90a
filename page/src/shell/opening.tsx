// What the main window shows while it opens: while the session is asked, and until the signed-in
// window's code is there. The document brings it too (first-paint), so that it is drawn before
// any script has run.
import { ThinkingMark } from '../kit/figures/marks';

export function Opening({ productName }: { productName: string }) {
  return (
    <div className="boot">
      <ThinkingMark size={32} label={`Opening ${productName}`} />
      <span className="boot-label" aria-hidden="true">
        Opening {productName}
      </span>
    </div>
  );
}
