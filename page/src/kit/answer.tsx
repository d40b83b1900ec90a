import type { ReactNode } from 'react';
import { cx } from './ui/cx';

// Answer text: the service's plain-text answers with a little markup ("- " bullets, **bold** and
// [n] citations). It is turned into elements, never into HTML, so nothing in an answer can run
// as code in the page.

export type Inline = { text: string } | { bold: string } | { cite: number };
export type Block = { paragraph: Inline[] } | { list: Inline[][] };

const markup = /\*\*(.+?)\*\*|\s?\[(\d+)\]/g;

export function parseLine(line: string): Inline[] {
  const out: Inline[] = [];
  let at = 0;
  for (const match of line.matchAll(markup)) {
    if (match.index > at) out.push({ text: line.slice(at, match.index) });
    if (match[1] !== undefined) out.push({ bold: match[1] });
    else out.push({ cite: Number(match[2]) });
    at = match.index + match[0].length;
  }
  if (at < line.length) out.push({ text: line.slice(at) });
  return out;
}

export function parseAnswer(text: string): Block[] {
  const blocks: Block[] = [];
  for (const line of text.split(/\r?\n/)) {
    if (line.trim() === '') continue;
    if (line.startsWith('- ')) {
      const last = blocks[blocks.length - 1];
      const item = parseLine(line.slice(2));
      if (last && 'list' in last) last.list.push(item);
      else blocks.push({ list: [item] });
    } else {
      blocks.push({ paragraph: parseLine(line) });
    }
  }
  return blocks;
}

/** The text without its markup: bold keeps its words, citations go. */
export function plainAnswer(text: string): string {
  return text.replace(markup, (_whole, bold: string | undefined) => bold ?? '');
}

function renderInline(parts: Inline[], cite: (n: number) => ReactNode): ReactNode[] {
  return parts.map((part, index) =>
    'text' in part ? part.text : 'bold' in part ? <strong key={index}>{part.bold}</strong> : <span key={index}>{cite(part.cite)}</span>,
  );
}

const defaultCite = (n: number) => <sup className="cite">{n}</sup>;

export function AnswerText({ text, cite = defaultCite, className }: { text: string; cite?: (n: number) => ReactNode; className?: string }) {
  return (
    <div className={cx('answer-text', className)}>
      {parseAnswer(text).map((block, index) =>
        'paragraph' in block ? (
          <p key={index}>{renderInline(block.paragraph, cite)}</p>
        ) : (
          <ul key={index}>
            {block.list.map((item, itemIndex) => <li key={itemIndex}>{renderInline(item, cite)}</li>)}
          </ul>
        ),
      )}
    </div>
  );
}
