// The "Automatic updates" settings tab; its page is still to come.
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

export function UpdatesTab(_props: SettingsTabProps) {
  return <TabPage title="Automatic updates" />;
}
