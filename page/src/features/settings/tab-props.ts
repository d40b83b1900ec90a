// What every settings tab is handed by the dialog: the sub-page of the address, and the signed-in
// window's session, service client, desktop host and cortel context.
import type { ReactNode } from 'react';
import type { ApiClient } from '../../api/client';
import type { Session } from '../../api/records';
import type { CortelView } from '../../controller/controller';
import type { SliceView } from '../../controller/slice';
import type { AppHost } from '../../bridge/host';

/** What the settings tabs read of the window. */
export type SettingsCortel = CortelView & SliceView<'settings'>;

export interface SettingsTabProps {
  /** The third segment of the settings address, when there is one. */
  sub: string | undefined;
  session: Session;
  client: ApiClient;
  host: AppHost;
  /** The current cortel is a company cortel. */
  company: boolean;
  /** The person is the company's owner or one of its admins. */
  manages: boolean;
  /** The cortel context: areas, projects, connections, connectors and the controller's actions
   * (leaveCortel, reloadAll…), with the settings slice and those it needs (the apps' connect,
   * syncApp, disconnect, refreshConnections and revoke; the chats' deleteAllChats…). */
  cortel: SettingsCortel;
  /** The agent onboarding card, handed in by the shell that places the dialog. */
  agentCard?: ReactNode;
}
