// The readers of the four AI coding tools, by tool key.
import { antigravitySessionReader } from './antigravity';
import { claudeSessionReader } from './claude-code';
import { codexSessionReader } from './codex';
import { cursorSessionReader } from './cursor';
import type { SessionTool, ToolKey } from './transcript';

export { antigravitySessionReader, claudeSessionReader, codexSessionReader, cursorSessionReader };

export const sessionReaders: Readonly<Record<ToolKey, SessionTool>> = {
  claude_code: claudeSessionReader,
  codex: codexSessionReader,
  cursor: cursorSessionReader,
  antigravity: antigravitySessionReader,
};
