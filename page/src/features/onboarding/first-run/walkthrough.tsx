// The walkthroughs that connect ChatGPT or Claude to the cortel, one sub-step at a time, with a
// simple sketch of the other product's screen where it helps.
import type { ReactNode } from 'react';

export type WalkTool = 'gpt' | 'claude';

export interface SubStep {
  title: string;
  body: ReactNode;
  /** The sub-step shows Quillon's link. */
  link?: boolean;
  /** The sub-step asks for the ChatGPT plan. */
  plan?: boolean;
  /** The sub-step is the test. */
  test?: boolean;
  sketch?: readonly string[];
}

/** Which tool a walkthrough is for: one the address names, else one ticked, else Claude. */
export function walkTool(asked: string | null, ticked: readonly string[]): WalkTool {
  const wanted = asked ?? ticked.find((tool) => tool === 'gpt' || tool === 'claude') ?? 'claude';
  return wanted === 'gpt' ? 'gpt' : 'claude';
}

export const walkthroughs: Record<WalkTool, readonly SubStep[]> = {
  claude: [
    { title: 'Copy Quillon’s link', link: true, body: <p>It’s the same link for everyone. Claude signs in as you, so it only reaches your cortel.</p> },
    {
      title: 'Open Claude’s connector settings',
      body: <p>In Claude, open Customize, then Connectors.</p>,
      sketch: ['Customize', 'Connectors'],
    },
    {
      title: 'Add a custom connector',
      body: (
        <>
          <p>Click + Add, then Add custom connector. Name it Quillon, paste the link, click Continue twice, choose Sign in now and click Add.</p>
          <p className="muted small">
            Works on every Claude plan. The Free plan allows one custom connector. On a Team or Enterprise plan, an Owner adds it once in
            Organization settings, then you click Connect.
          </p>
        </>
      ),
      sketch: ['+ Add', 'Add custom connector', 'Quillon'],
    },
    {
      title: 'Sign in and choose what Claude can use',
      body: <p>Claude opens a Quillon sign-in page. Check what it can use, then click Allow.</p>,
      sketch: ['Quillon', 'Allow'],
    },
    { title: 'Try it', test: true, body: <p>Start a new chat in Claude and say:</p> },
  ],
  gpt: [
    {
      title: 'Check your ChatGPT plan',
      plan: true,
      body: <p>Adding your cortel needs a paid ChatGPT plan, on the web. The phone app can’t add it.</p>,
    },
    { title: 'Copy Quillon’s link', link: true, body: <p>It’s the same link for everyone. ChatGPT signs in as you, so it only reaches your cortel.</p> },
    { title: 'Add a custom server', body: <p>In ChatGPT on the web, open Plugins, click +, then Add custom MCP server.</p>, sketch: ['Plugins', '+', 'Add custom MCP server'] },
    {
      title: 'Create the plugin',
      body: (
        <>
          <p>Name it Quillon, paste the link under Connection, choose OAuth, tick I understand and want to continue, and click Create as a plugin.</p>
          <p className="muted small">ChatGPT warns that it is for servers you trust. That is expected.</p>
        </>
      ),
      sketch: ['Quillon', 'OAuth', 'Create as a plugin'],
    },
    { title: 'Sign in and choose what ChatGPT can use', body: <p>ChatGPT opens a Quillon sign-in page. Check what it can use, then click Allow.</p>, sketch: ['Quillon', 'Allow'] },
    { title: 'Try it', test: true, body: <p>Start a new chat in ChatGPT, type @, pick Quillon, and say:</p> },
  ],
};

/** A simple sketch of the other product's screen: a window with the parts to click. */
export function Sketch({ parts }: { parts: readonly string[] }) {
  return (
    <figure className="first-run-sketch">
      <svg viewBox="0 0 240 120" aria-hidden="true">
        <rect x="1" y="1" width="238" height="118" rx="8" className="sketch-window" />
        <rect x="1" y="1" width="238" height="16" rx="8" className="sketch-bar" />
        {parts.map((part, k) => (
          <g key={part} transform={`translate(${16 + k * 74} ${40 + (k % 2) * 24})`}>
            <rect width="68" height="20" rx="5" className="sketch-part" />
            <text x="34" y="13.5" textAnchor="middle" fontSize="8">
              {part}
            </text>
          </g>
        ))}
      </svg>
      <figcaption className="muted small">A simple drawing. The real screen may look a little different.</figcaption>
    </figure>
  );
}
