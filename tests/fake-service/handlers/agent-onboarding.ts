// Setting up from an AI tool: the record and its events (read whole, after an event id, or as an
// event stream), the page's choices and draft, reading the person's links, sorting a pasted AI
// memory, the first answer, Home's checklist and the product events the apps send.
import { randomUUID } from 'node:crypto';
import { type Handlers, Stream, signedIn } from '../call';
import { refuse } from '../http';
import {
  type OnboardingState,
  addPdf,
  emit,
  isOpen,
  latestOf,
  linksJobOf,
  pasteAnswer,
  pickedThings,
  readLinks,
  recordOf,
  settleFirstAnswer,
  startLinks,
  startRecord,
} from '../agent-onboarding';
import { didItem, gettingStarted } from '../getting-started';
import { type World, personal } from '../world';

/** The largest LinkedIn PDF the service reads. */
const PDF_LIMIT = 5_242_880;

/** The events after an id: the highest of the query's `after` and the stream's Last-Event-ID. */
function afterOf(query: number | undefined, header: string | string[] | undefined): number {
  const resumed = Number(Array.isArray(header) ? header[0] : header);
  return Math.max(query ?? 0, Number.isInteger(resumed) ? resumed : 0);
}

function eventsStream(world: World, state: OnboardingState, after: number): Stream {
  const fault = world.agentOnboarding.streamFaults.shift();
  if (fault === 'status') throw refuse(503, 'unavailable', 'The event stream is not available right now.');
  return new Stream(async (out) => {
    if (fault === 'drop') return out.drop();
    if (fault === 'end') return;
    let wake = () => {};
    const listener = () => wake();
    state.listeners.add(listener);
    try {
      for (let seen = after; ; ) {
        const changed = new Promise<void>((resolve) => (wake = resolve));
        for (const event of state.events.filter((one) => one.id > seen)) {
          out.raw(`id: ${event.id}\n${out.frame(event)}`);
          seen = event.id;
        }
        if (!isOpen(state)) return;
        await Promise.race([changed, out.closed]);
        if (out.isClosed()) return;
      }
    } finally {
      state.listeners.delete(listener);
    }
  });
}

/** The question a first answer is about: the first saved item's project, else the first project. */
function firstQuestion(state: OnboardingState): string {
  const added = state.record.added.filter((part) => part.project !== null);
  const project = added.find((part) => part.items.some((item) => item.state === 'saved')) ?? added[0];
  return project?.project ? `Where does ${project.project.name} stand?` : 'What am I working on this week?';
}

export const agentOnboardingHandlers: Handlers = {
  currentAgentOnboarding: (call) => {
    const { personId } = signedIn(call);
    const agent = call.world.agentOnboarding;
    const waiting = [...agent.links.values()]
      .filter((job) => job.personId === personId && !job.kept && job.reading.status === 'ready' && job.reading.pickedUp !== null)
      .at(-1);
    return {
      session: latestOf(call.world, personId)?.record ?? null,
      work: agent.work,
      ran: agent.ran.has(personId),
      linksToReview: agent.linksToReview === undefined ? (waiting?.id ?? null) : agent.linksToReview,
    };
  },

  startAgentOnboarding: (call) => {
    const { personId, cortelId } = signedIn(call);
    return { session: startRecord(call.world, personId, cortelId).record };
  },

  getAgentOnboarding: (call) => {
    const state = recordOf(call.world, call.params.id, signedIn(call).personId);
    settleFirstAnswer(call.world, state);
    const after = call.query.after ?? 0;
    return { session: state.record, events: state.events.filter((event) => event.id > after) };
  },

  agentOnboardingEvents: (call) => {
    const state = recordOf(call.world, call.params.id, signedIn(call).personId);
    return eventsStream(call.world, state, afterOf(call.query.after, call.headers['last-event-id']));
  },

  chooseOnboardingProjects: (call) => {
    const state = recordOf(call.world, call.params.id, signedIn(call).personId);
    if (!isOpen(state)) throw refuse(409, 'setup_closed', 'This setup has ended.');
    state.record.chosen = call.body.projects;
    emit(call.world, state, { type: 'chosen', projects: call.body.projects });
    return { session: state.record };
  },

  saveOnboardingDraft: (call) => {
    const state = recordOf(call.world, call.params.id, signedIn(call).personId);
    state.record.draft = call.body;
    return { session: state.record };
  },

  refreshFirstAnswer: (call) => {
    const state = recordOf(call.world, call.params.id, signedIn(call).personId);
    const question = state.record.firstAnswer?.question ?? firstQuestion(state);
    state.record.firstAnswer = { question, status: 'preparing', answer: null };
    // The answer is made while the page reads the record: ready at the second read from now.
    state.settlesAfter = 1;
    return { firstAnswer: state.record.firstAnswer };
  },

  startOnboardingLinks: (call) => ({ jobId: startLinks(call.world, signedIn(call).personId, call.body.links).id }),

  getOnboardingLinks: (call) => readLinks(linksJobOf(call.world, call.params.jobId, signedIn(call).personId)),

  keepOnboardingLinks: (call) => {
    const { personId } = signedIn(call);
    const job = linksJobOf(call.world, call.params.jobId, personId);
    if (job.kept) throw refuse(409, 'already_kept', 'These were kept already.');
    if (job.reading.status === 'reading') throw refuse(409, 'still_reading', 'The links are still being read.');
    const things = pickedThings(job.reading);
    const known = new Set(things.map((thing) => thing.id));
    const { keep, fix, remove } = call.body;
    const unknown = [...keep, ...fix.map((one) => one.id), ...remove].find((id) => !known.has(id));
    if (unknown !== undefined) throw refuse(422, 'unknown_item', `Nothing was picked up with the id ${unknown}.`);
    job.kept = true;
    didItem(call.world, personId, 'links');
    const saved = new Set([...keep, ...fix.map((one) => one.id)]);
    const fixed = new Map(fix.map((one) => [one.id, one.text]));
    const record = latestOf(call.world, personId);
    if (record) {
      for (const thing of things.filter((one) => one.group === 'about' && saved.has(one.id))) {
        record.record.fromLinks.push({ id: randomUUID(), kind: 'fact', text: fixed.get(thing.id) ?? thing.text, state: 'saved' });
      }
    }
    const toCheck = things.length - saved.size - remove.length;
    return { saved: saved.size, toCheck, removed: remove.length, reviewGroupId: toCheck > 0 ? randomUUID() : null };
  },

  addOnboardingLinkedInPdf: (call) => {
    const job = linksJobOf(call.world, call.params.jobId, signedIn(call).personId);
    const bytes = call.body as Buffer;
    if (bytes.length > PDF_LIMIT) throw refuse(413, 'too_large', 'That PDF is over 5 MB. Save the profile again, or leave it out.');
    if (!bytes.subarray(0, 5).equals(Buffer.from('%PDF-'))) {
      throw refuse(422, 'not_pdf', 'That PDF couldn’t be read. Try saving it from LinkedIn again.');
    }
    return addPdf(job);
  },

  readOnboardingPaste: (call) => pasteAnswer(call.world, call.body.text),

  getGettingStarted: (call) => gettingStarted(call.world, signedIn(call)),

  dismissGettingStarted: (call) => {
    const session = signedIn(call);
    personal(call.world, session.personId).gettingStarted.dismissed = true;
    return gettingStarted(call.world, session);
  },

  trackEvent: ({ world, body }) => {
    world.agentOnboarding.tracked.push(body);
    return { ok: true as const };
  },
};
