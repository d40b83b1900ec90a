// The AI tools settings tab.
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

export function ToolsTab(_props: SettingsTabProps) {
  return <TabPage title="AI tools" lead="Connect an AI tool once. It can then read from and save to Quillon." />;
}
