// The desktop set-up of the AI coding tools: the agreement that turns the registered tools'
// sources on, one key per tool and computer (a new key replaces the last; a revoke takes it
// away) with the connection it stands for among the cortel's AI tools, the About you draft for a
// computer without a reader, and the saved answers, which end the first run. A failure is
// scripted (`POST script`).
import { randomBytes, randomUUID } from 'node:crypto';
import type * as r from '../../../page/src/api/records';
import { type Handlers, personalOf, signedIn } from '../call';
import { type Wire, iso, personRef, toolApp, toolName } from '../fixtures';
import { sessionRecord } from '../sessions';
import { aiToolAddress } from '../ai-tool';
import { storedSession } from './auth';
import { sourceById } from './capture';
import { type PersonalState, type World, contentOf, now, personById } from '../world';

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

/** Lists the connection a new tool key stands for among its cortel's AI tools, with every area the
 * person can add to; a key made again for the same tool and computer keeps its connection. */
function listConnection(world: World, personId: string, made: { tool: string; computerName: string; connectionId: string; cortelId: string }): void {
  const content = contentOf(world, made.cortelId);
  const person = personById(world, personId);
  if (!person || content.connections.some((shown) => shown.id === made.connectionId)) return;
  content.connections.push({
    id: made.connectionId,
    app: toolApp(made.tool),
    name: `${toolName(made.tool)} on ${made.computerName}`,
    status: 'ok',
    users: [personRef(person)],
    connectedAt: iso(now(world)),
    lastUsedAt: null,
    reads: 0,
    saves: 0,
    sendAllToReview: false,
    areas: content.areas
      .filter((area) => area.writable)
      .map(({ id, slug, name, color }) => ({ area: { id, slug, name, color }, access: 'rw' as const })),
  });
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
    listConnection(world, signedIn(call).personId, made);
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
    const revoked = setup.keys.filter((each) => each.tool === call.params.tool && each.computerId === call.query.computer);
    setup.keys = setup.keys.filter((each) => !revoked.includes(each));
    for (const key of revoked) {
      const content = contentOf(call.world, key.cortelId);
      content.connections = content.connections.filter((shown) => shown.id !== key.connectionId);
    }
    return { revoked: revoked.length > 0 };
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
