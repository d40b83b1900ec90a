// What the desk beside the wizard acts out, read from the wizard's state: its stage, the found
// tools each in its own state, and the projects with the ones left out.
import type { FoundTool } from '../../bridge/records';
import type { SceneStage, SceneToolState } from './SetupScene';
import { LOGOS } from './ToolLogo';
import type { SetupWizardState } from './use-setup-wizard';

type SceneOf = Pick<SetupWizardState, 'screen' | 'connecting' | 'retrying' | 'draft' | 'toSetUp' | 'leftOut'>;

/** The record's outcomes on the screens after set-up, none before. */
export const outcomesOf = ({ screen }: Pick<SetupWizardState, 'screen'>) =>
  screen.kind === 'setting_up' || screen.kind === 'about' ? screen.record.outcomes : [];

export function sceneStage({ screen, connecting, retrying, draft }: SceneOf): SceneStage {
  switch (screen.kind) {
    case 'loading':
      return 'looking';
    case 'found':
      return connecting ? 'connecting' : 'choosing';
    case 'load_error':
    case 'signed_out':
      return 'oops';
    case 'setting_up':
      return retrying ? 'connecting' : 'connected';
    case 'about':
      return draft.kind === 'failed' ? 'oops' : draft.kind === 'skipped' ? 'connected' : draft.kind === 'ready' ? 'about' : 'drafting';
  }
}

function toolState(wizard: SceneOf, tool: FoundTool): SceneToolState {
  const { screen, connecting, retrying, toSetUp } = wizard;
  if (connecting) return connecting.includes(tool.tool) ? 'connecting' : 'aside';
  if (screen.kind === 'found') return toSetUp.includes(tool.tool) ? 'found' : 'aside';
  if (retrying?.includes(tool.tool)) return 'connecting';
  const outcome = outcomesOf(wizard).find((each) => each.tool === tool.tool);
  return outcome === undefined ? 'aside' : outcome.ok ? 'connected' : 'failed';
}

/** The figure's stage, tools and projects, which follow the screen. */
export function sceneOf(wizard: SceneOf) {
  const { screen } = wizard;
  const found = screen.kind === 'found' ? screen.found : screen.kind === 'setting_up' || screen.kind === 'about' ? screen.found : null;
  return {
    stage: sceneStage(wizard),
    tools: (found?.tools ?? []).filter((tool) => tool.found).map((tool) => ({
      id: tool.tool, name: tool.name, state: toolState(wizard, tool), logo: LOGOS[tool.tool],
    })),
    projects: (found?.projects ?? []).slice(0, 8).map((project) => ({ id: project.key, name: project.label, out: wizard.leftOut.has(project.key) })),
  };
}
