// The desktop set-up of the AI coding tools: the agreement that turns the registered tools'
// sources on, one key per tool and computer (a new key replaces the last; a revoke takes it
// away), the About you draft for a computer without a reader, and the saved answers, which end
// the first run. A failure is scripted (`POST script`).
import { randomBytes, randomUUID } from 'node:crypto';
import type * as r from '../../../page/src/api/records';
import { type Handlers, personalOf, signedIn } from '../call';
import { type Wire, iso, toolName } from '../fixtures';
import { sessionRecord } from '../sessions';
import { aiToolAddress } from '../ai-tool';
import { storedSession } from './auth';
import { sourceById } from './capture';
import { type PersonalState, type World, now, personById } from '../world';

const KEY_LIFETIME_MS = 365 * 24 * 3_600_000;

function aboutYouSections(world: World, answers: NonNullable<PersonalState['desktopSetup']['aboutYou']>): Wire<typeof r.BookSection>[] {
  const at = iso(now(world));
  const section = (slug: string, title: string, body: string) => ({
    id: randomUUID(), slug, title, body, editedLabel: 'You', editedAt: at, version: 1, guessed: false,
  });
  return [
    section('what-you-do', 'What you do', answers.whatYouDo),
    section('working-on', 'What you are working on', answers.workingOn),
    section('how-ai-helps', 'How AI should answer you', answers.howAiHelps),
  ];
}

export const desktopSetupHandlers: Handlers = {
  agreeDesktopSetup: (call) => {
    const mine = personalOf(call);
    const sources = call.body.sources.map((id) => sourceById(mine, id));
    const agreedAt = iso(now(call.world));
    for (const source of sources) {
      source.state = 'on';
      source.consentedAt ??= agreedAt;
    }
    mine.desktopSetup.agreedAt = agreedAt;
    return { sources: sources.map((source) => ({ ...source })), agreedAt };
  },

  mintDesktopToolKey: (call) => {
    const { world, params, body } = call;
    const setup = personalOf(call).desktopSetup;
    const kept = setup.keys.find((each) => each.tool === params.tool && each.computerId === body.computer.id);
    const connectionId = kept?.connectionId ?? randomUUID();
    const made = {
      tool: params.tool,
      computerId: body.computer.id,
      computerName: body.computer.name,
      connectionId,
      key: `qvk_${randomBytes(24).toString('base64url')}`,
      cortelId: signedIn(call).cortelId,
    };
    setup.keys = [...setup.keys.filter((each) => each !== kept), made];
    return {
      tool: params.tool,
      key: made.key,
      connectionId,
      connectionName: `${toolName(params.tool)} on ${body.computer.name}`,
      mcpUrl: aiToolAddress(world),
      expiresAt: iso(new Date(now(world).getTime() + KEY_LIFETIME_MS)),
    };
  },

  revokeDesktopToolKey: (call) => {
    const setup = personalOf(call).desktopSetup;
    const before = setup.keys.length;
    setup.keys = setup.keys.filter((each) => !(each.tool === call.params.tool && each.computerId === call.query.computer));
    return { revoked: setup.keys.length < before };
  },

  // The service's own wording is its to change: a draft the person can tell came from the digest.
  draftDesktopAboutYou: ({ body }) => {
    const names = body.projects.map((project) => project.name);
    return {
      whatYouDo: 'You write software.',
      workingOn: names.length > 0 ? `You are working on ${names.join(', ')}.` : 'Nothing in the last 30 days.',
      howAiHelps: 'Keep answers short and direct.',
    };
  },

  saveDesktopAboutYou: (call) => {
    const stored = storedSession(call);
    const person = personById(call.world, stored.personId);
    if (person) person.onboarded = true;
    personalOf(call).desktopSetup.aboutYou = { ...call.body };
    return { sections: aboutYouSections(call.world, call.body), session: sessionRecord(call.world, stored) };
  },
};
