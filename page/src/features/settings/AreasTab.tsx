// The "Areas & projects" settings tab; its page is still to come.
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

export function AreasTab(_props: SettingsTabProps) {
  return <TabPage title="Areas & projects" />;
}
