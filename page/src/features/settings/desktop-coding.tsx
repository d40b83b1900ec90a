// The Desktop tab's coding-tool sections: what the set-up added per tool, which assistant reads
// the sessions, and the projects left out. Each list loads on its own and can be tried again.
import { useState } from 'react';
import { sentences } from '../../kit/format';
import { useLoad } from '../../kit/load';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import type { ToolSetupService } from '../../domain/setup/tool-setup';
import { ANTIGRAVITY_LEFT_OUT_NOTE } from '../../domain/setup/texts';
import type { Who } from '../../bridge/host';
import { COMPUTER } from './desktop-words';
import { CouldNotLoad, refusal, Row, Section } from './rows';

type SetUpTool = Awaited<ReturnType<ToolSetupService['tools']>>[number];
type RecordedTool = Awaited<ReturnType<ToolSetupService['recorded']>>[number];

/** What the set-up added to one tool, as one sentence. */
export function addedSummary(tool: Pick<SetUpTool, 'server' | 'hooks' | 'skills'>): string {
  const parts = [tool.server === 'already' ? 'It was connected to Quillon before, so no connection was added' : 'A connection to Quillon'];
  if (tool.hooks) parts.push('a note to Quillon when a session ends');
  if (tool.skills.length > 0) parts.push(`the ${tool.skills.length === 1 ? 'skill' : 'skills'} ${tool.skills.join(', ')}`);
  return `${parts.join(', ')}.`;
}

function Loading({ line }: { line: string }) {
  return <p className="settings-note" role="status">{line}</p>;
}

function CodingTools({ setup, who }: { setup: ToolSetupService; who: Who }) {
  const load = useLoad(() => setup.tools(who), [setup]);
  // A keyring that is locked or refuses leaves the keys untold, but what the set-up added is
  // still listed and can be taken out: that needs no key.
  const recorded = useLoad(async () => (load.error ? setup.recorded() : []), [setup, load.error]);
  const [removed, setRemoved] = useState<ReadonlySet<string>>(new Set());
  const [removing, setRemoving] = useState<string | null>(null);
  const remove = async (tool: RecordedTool) => {
    setRemoving(tool.tool);
    try {
      await setup.remove(tool.tool);
      setRemoved((gone) => new Set([...gone, tool.tool]));
    } catch (error) {
      toast.error(`${tool.name} couldn’t be removed. ${refusal(error)}`);
    } finally {
      setRemoving(null);
    }
  };
  const row = (tool: RecordedTool, keys?: Pick<SetUpTool, 'keyStored' | 'needsAgreement'>) => (
    <Row
      key={tool.tool}
      title={tool.name}
      hint={
        <>
          {keys?.needsAgreement && <span>Needs your agreement. It was set up by another account or for another cortel, and gets no key until you agree. </span>}
          <span>{addedSummary(tool)}</span>
          {keys && !keys.keyStored && !keys.needsAgreement && <span> Its key comes back the next time you sign in.</span>}
        </>
      }
    >
      <Button variant="outline" size="sm" aria-label={`Remove Quillon from ${tool.name}`} disabled={removing === tool.tool} onClick={() => void remove(tool)}>
        Remove
      </Button>
    </Row>
  );
  const body = () => {
    if (load.error) {
      return (
        <>
          <CouldNotLoad what="your coding tools" nothing={sentences('Nothing was changed.', refusal(load.error))} retry={load.retry} />
          {(recorded.data ?? []).filter((tool) => !removed.has(tool.tool)).map((tool) => row(tool))}
        </>
      );
    }
    if (!load.data) return <Loading line="Looking for the coding tools Quillon set up…" />;
    const tools = load.data.filter((tool) => !removed.has(tool.tool));
    if (tools.length === 0) return <Row title="No coding tool is set up" hint="Quillon has added nothing to Claude Code, Codex or Cursor." />;
    return tools.map((tool) => row(tool, tool));
  };
  return <Section title="Your coding tools" lead={`What Quillon added on this ${COMPUTER}, per tool.`}>{body()}</Section>;
}

function Reading({ setup }: { setup: ToolSetupService }) {
  const load = useLoad(async () => ({ reader: await setup.reader(), waiting: (await setup.readingStatus()).waiting }), [setup]);
  const body = () => {
    if (load.error) return <CouldNotLoad what="who reads your sessions" nothing="Nothing was changed." retry={load.retry} />;
    if (!load.data) return <Loading line="Checking which assistant reads your sessions…" />;
    const { reader, waiting } = load.data;
    return (
      <>
        {reader.kind === 'ready' ? (
          <Row title={`${reader.agentName} reads your sessions`} hint={`Version ${reader.version}. It reads on this computer, with its tools off.`} />
        ) : (
          <Row title="Nothing is reading your sessions right now" hint={sentences(reader.reason, 'Reading waits, and nothing is lost, until one can.')} />
        )}
        {waiting > 0 && (
          <Row
            title={`${waiting} ${waiting === 1 ? 'session is' : 'sessions are'} waiting to be read`}
            hint={reader.kind === 'ready' ? `${reader.agentName} reads them one at a time.` : sentences(`Waiting because: ${reader.reason}`)}
          />
        )}
      </>
    );
  };
  return <Section title="Reading your sessions">{body()}</Section>;
}

function LeftOut({ setup, who }: { setup: ToolSetupService; who: Who }) {
  const load = useLoad(() => setup.leftOut(who), [setup]);
  const [back, setBack] = useState<ReadonlySet<string>>(new Set());
  const bringBack = async (project: { key: string; label: string }) => {
    try {
      await setup.bringBack(who, project.key);
      setBack((brought) => new Set([...brought, project.key]));
    } catch (error) {
      console.error('Quillon could not bring a project back', error);
      toast.error(`${project.label} couldn’t be brought back. Try again.`);
    }
  };
  const body = () => {
    if (load.error) return <CouldNotLoad what="the projects you left out" nothing="Nothing was changed." retry={load.retry} />;
    if (!load.data) return <Loading line="Looking for the projects you left out…" />;
    const projects = load.data.filter((project) => !back.has(project.key));
    if (projects.length === 0) return <Row title="No project is left out" hint="Every project Quillon finds is read." />;
    return (
      <>
        {projects.map((project) => (
          <Row key={project.key} title={project.label} hint="Never read, and given no context. Bring it back and its sessions are read from now on.">
            <Button variant="outline" size="sm" aria-label={`Bring ${project.label} back`} onClick={() => void bringBack(project)}>Bring back</Button>
          </Row>
        ))}
        <p className="settings-note">{ANTIGRAVITY_LEFT_OUT_NOTE}</p>
      </>
    );
  };
  return <Section title="Projects left out">{body()}</Section>;
}

/** Drawn afresh for each person and cortel: the caller keys it by both. */
export function CodingSections({ setup, who }: { setup: ToolSetupService; who: Who }) {
  return (
    <>
      <CodingTools setup={setup} who={who} />
      <Reading setup={setup} />
      <LeftOut setup={setup} who={who} />
    </>
  );
}
