// The "Saved automatically" settings tab; its page is still to come.
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

export function AutomaticTab(_props: SettingsTabProps) {
  return <TabPage title="Saved automatically" />;
}
