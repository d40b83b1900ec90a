// The desktop settings tab.
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

export function DesktopTab(_props: SettingsTabProps) {
  return <TabPage title="Desktop" />;
}
