// A set-up tool's app logo.
import { AppIcon } from '../../domain/apps/apps';
import type { SetupTool } from '../../bridge/records';

export const LOGOS: Record<SetupTool, string | null> = { claude_code: 'cc', codex: 'codex', cursor: 'cursor', antigravity: null };

/** A tool's app logo; a tool without one keeps an empty place, so the names stay in line. */
export function ToolLogo({ tool }: { tool: SetupTool }) {
  const logo = LOGOS[tool];
  return <span aria-hidden="true">{logo ? <AppIcon app={logo} size="sm" /> : <span className="app-icon sm" />}</span>;
}
