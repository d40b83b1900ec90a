// The first run's steps after the cortel exists: the tools a person uses, the first draft of
// "About you", a company's areas, bringing in from connected apps and the AI tool's test.
import { randomUUID } from 'node:crypto';
import { appOf } from '../../../page/src/api/catalogue';
import { type Handlers, signedIn } from '../call';
import { areaColour, iso, typedNote } from '../fixtures';
import { refuse } from '../http';
import { contentOf, now, personById } from '../world';

/** What each connected app brings in at the first run. */
const FIRST_THINGS: Record<string, string[]> = {
  drive: ['The Q3 forecast is due to the board on 30 September.', 'Five client companies are on the monthly retainer.'],
  gmail: ['Ana asked to move the VAT call to Thursday.'],
};

/** The sentence the first run asks a person to say to their AI tool. */
const TEST_SENTENCE = 'Remember that my VAT return is due 7 November.';

export const onboardingHandlers: Handlers = {
  setOnboardingTools: () => ({ ok: true as const }),

  draftBook: ({ world, body }) => {
    const at = iso(now(world));
    const section = (slug: string, title: string, text: string) => ({
      id: randomUUID(),
      slug,
      title,
      body: text,
      editedLabel: 'First draft',
      editedAt: at,
      version: 1,
      guessed: true,
    });
    return {
      sections: [
        section('who-i-am', 'Who I am', body.whatYouDo),
        section('working-on', 'Working on', body.workingOn),
        section('rules-for-ai', 'Rules for AI', body.howAiHelps),
      ].filter((one) => one.body.trim() !== ''),
    };
  },

  setAreas: (call) => {
    const content = contentOf(call.world, signedIn(call).cortelId);
    content.areas = call.body.areas.map(({ slug, name }, index) => ({
      id: randomUUID(),
      slug,
      name,
      color: areaColour(index),
      description: '',
      visibility: 'shared' as const,
      counts: { memories: 0, projects: 0 },
      mine: false,
      writable: true,
    }));
    return { areas: content.areas };
  },

  connectApps: (call) => {
    const session = signedIn(call);
    const content = contentOf(call.world, session.cortelId);
    const person = personById(call.world, session.personId);
    const area = content.areas[0];
    if (!person || !area) throw refuse(409, 'no_area', 'This cortel has no area to bring things into yet.');
    const at = iso(now(call.world));
    const found = call.body.apps.flatMap((app) =>
      (FIRST_THINGS[app] ?? []).map((text) => {
        const memory = typedNote({ id: randomUUID(), sourceId: randomUUID(), text, kind: 'fact', area, project: null, by: person, at });
        return { ...memory, originLabel: appOf(app).name, source: { ...memory.source, app, kind: 'document' as const } };
      }),
    );
    content.memories.unshift(...found);
    const message = found.length === 0 ? 'Nothing new to bring in yet.' : `Saved ${found.length} thing${found.length === 1 ? '' : 's'} from your apps.`;
    return { found: found.length, toCheck: 0, groupId: null, message };
  },

  checkConnection: (call) => {
    const content = contentOf(call.world, signedIn(call).cortelId);
    const memory = content.memories.find((one) => one.text === TEST_SENTENCE && one.source.app === call.body.app) ?? null;
    const name = appOf(call.body.app).name;
    return memory
      ? { found: true, memory, message: `${name} saved it.` }
      : { found: false, memory: null, message: `Nothing from ${name} yet. Say the sentence, then check again.` };
  },
};
