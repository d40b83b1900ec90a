// What the side drawing is told, and the one caption under it, from where the first run stands.
import type { CortelKind } from '../../../api/records';
import type { Story } from '../drawing/scene';
import { STAGE_DOTS, type Stage, answeredKinds, counted, kindWords, stagesFor, toolName } from './plan';

export interface Standing {
  stage: Stage;
  kind: CortelKind | null;
  company: string;
  tools: string[];
  answers: string[];
  areas: string[];
  /** Apps being read in. */
  streaming: string[];
  /** One app id for each thing that arrived. */
  arrivals: string[];
  /** The apps were read. */
  read: boolean;
  focus: string | null;
  checking: boolean;
  worked: boolean;
}

const DOT_LIMIT = 96;

export function storyOf(s: Standing): Story {
  const answered = s.answers.filter((answer) => answer.trim() !== '').length;
  const areasShown = s.kind === 'company' && stagesFor(s.kind).indexOf(s.stage) >= stagesFor(s.kind).indexOf('areas');
  return {
    stage: s.stage,
    dots: Math.min(DOT_LIMIT, STAGE_DOTS[s.stage] + 4 * answered + (s.worked ? 12 : 0)),
    who: s.kind,
    company: s.company,
    tools: s.tools,
    kinds: answeredKinds(s.answers),
    typed: s.answers.reduce((sum, answer) => sum + answer.length, 0),
    areas: areasShown ? s.areas : [],
    streaming: s.streaming,
    arrivals: s.arrivals,
    read: s.read,
    focus: s.stage === 'connect' ? s.focus : null,
    waiting: s.checking,
    done: s.worked,
  };
}

export function captionOf(s: Standing): string {
  const tool = s.focus ? toolName(s.focus) : '';
  switch (s.stage) {
    case 'account':
      return 'This is where your memory will live.';
    case 'who':
      if (s.kind === 'company') return s.company.trim() ? `${s.company.trim()}’s cortel, shared by your team.` : 'One cortel your whole team shares.';
      return s.kind === 'personal' ? 'One cortel, just for you.' : 'Pick who it remembers for.';
    case 'tools':
      return s.tools.length > 0 ? `${counted(s.tools.length, 'tool')}, one memory.` : 'Tick a tool and it joins your cortel.';
    case 'about': {
      const kinds = answeredKinds(s.answers);
      return kinds.length > 0 ? `Learning your ${kindWords(kinds)}.` : 'Answer a question and it starts to learn.';
    }
    case 'areas':
      return s.areas.length > 0 ? `${counted(s.areas.length, 'area')}, each with its own place.` : 'Pick an area to give it shape.';
    case 'bring':
      if (s.arrivals.length > 0) return `${counted(s.arrivals.length, 'thing')} from your apps, now in your cortel.`;
      if (s.streaming.length > 0) return 'It’s flowing in.';
      return s.read ? 'Nothing new to bring in yet.' : 'Bring in a little to start.';
    case 'connect':
      if (s.worked) return `Your cortel is ready. ${tool} can use it now.`;
      return s.checking ? `Listening for ${tool}…` : `Connecting ${tool} to your cortel.`;
  }
}
