// The "Connected browsers" settings tab; its page is still to come.
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

export function BrowsersTab(_props: SettingsTabProps) {
  return <TabPage title="Connected browsers" />;
}
