// The AI tools settings tab: the list of connected tools, or with a sub-page the guide of one tool.
import { useLoad } from '../../kit/load';
import { toolOf } from '../../domain/tool-guides';
import type { SettingsTabProps } from './tab-props';
import { ToolPage } from './tool-page';
import { ToolsList } from './tools-list';

export function ToolsTab(props: SettingsTabProps) {
  const { client, sub } = props;
  const developer = useLoad(() => client.call('getDeveloper'), [client]);
  if (sub === undefined || sub === '') return <ToolsList {...props} developer={developer} />;
  return <ToolPage key={sub} {...props} tool={toolOf(sub)} developer={developer} />;
}
