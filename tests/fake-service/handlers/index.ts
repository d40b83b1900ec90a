// Every route the loopback service answers. A route of the table that is missing here is
// answered 404 and logged, so a page feature that needs it is noticed.
import type { RouteName } from '../../../page/src/api/routes';
import type { Handlers } from '../call';
import { accountHandlers } from './account';
import { addingHandlers } from './adding';
import { agentOnboardingHandlers } from './agent-onboarding';
import { areaHandlers } from './areas';
import { askHandlers } from './ask';
import { authHandlers } from './auth';
import { captureHandlers } from './capture';
import { captureFileHandlers } from './capture-files';
import { codingSessionHandlers } from './coding-sessions';
import { companyHandlers } from './company';
import { earlyAccessHandlers } from './early-access';
import { conversationHandlers } from './conversations';
import { connectorHandlers } from './connectors';
import { desktopSetupHandlers } from './desktop-setup';
import { knowledgeHandlers } from './knowledge';
import { liveHandlers } from './live';
import { mapHandlers } from './map';
import { onboardingHandlers } from './onboarding';
import { recordingHandlers } from './recordings';
import { reviewHandlers } from './review';
import { startupHandlers } from './startup';
import { toolHandlers } from './tools';
import { uploadHandlers } from './uploads';
import { voiceHandlers } from './voice';

export const handlers: Handlers = {
  ...authHandlers,
  ...startupHandlers,
  ...captureHandlers,
  ...captureFileHandlers,
  ...codingSessionHandlers,
  ...desktopSetupHandlers,
  ...askHandlers,
  ...conversationHandlers,
  ...uploadHandlers,
  ...recordingHandlers,
  ...liveHandlers,
  ...reviewHandlers,
  ...knowledgeHandlers,
  ...areaHandlers,
  ...mapHandlers,
  ...addingHandlers,
  ...voiceHandlers,
  ...accountHandlers,
  ...companyHandlers,
  ...earlyAccessHandlers,
  ...toolHandlers,
  ...connectorHandlers,
  ...onboardingHandlers,
  ...agentOnboardingHandlers,
};

/** The routes anyone may call; every other route needs a session token. */
export const OPEN_ROUTES: ReadonlySet<RouteName> = new Set<RouteName>([
  'health',
  'authOptions',
  'signIn',
  'signUp',
  'sendSignInCode',
  'verifySignInCode',
  'desktopToken',
  'extensionToken',
  'devOutbox',
  'devCheckout',
  'devPay',
]);
