// The endpoints a test uses to look inside the loopback service and steer it, under /__fake/.
// They are not service routes: the page never calls them.
import { randomUUID } from 'node:crypto';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { ActivityEntry, SessionFlags, TranscriptPiece } from '../../page/src/api/records';
import { routeNames } from '../../page/src/api/routes';
import { dateTime, int, mapOf, z } from '../../page/src/api/shapes';
import { OnboardingAct, steerOnboarding } from './agent-onboarding';
import { personForTest } from './handlers/auth';
import { refuse, sendJson } from './http';
import { issueToken, revokePerson, revokeToken } from './sessions';
import { type CortelContent, SAMPLE_CORTELS } from './fixtures';
import { sampleEarlyAccess } from './account';
import { type RecordingState, type World, contentOf, now, personByEmail, resetWorld } from './world';

export const INSPECT_PREFIX = '/__fake/';

const AskStream = z.strictObject({
  deltas: z.array(z.string()).optional(),
  end: z.enum(['done', 'early', 'error', 'not-json']).default('done'),
  errorMessage: z.string().default('The answer could not be finished.'),
  separator: z.enum(['lf', 'crlf']).default('lf'),
  split: z.boolean().default(false),
});

const streamed = ['ask', 'recordingEvents'];

/**
 * A scripted answer for the next calls of a route. With a body, a text or a status outside
 * 200-299 it replaces the answer (sent as given, unchecked, so a test can send a wrong shape);
 * otherwise the route answers as usual, after the delay and with the extra headers. `holdMs`
 * holds an answer the route made (its work done: a chunk stored, a meeting opened) before it goes.
 */
const ScriptBody = z
  .strictObject({
    route: z.string().refine((name) => (routeNames as string[]).includes(name), 'No such route'),
    status: int.min(100).max(599).default(200),
    body: z.json().optional(),
    text: z.string().optional(),
    headers: mapOf(z.string()).default({}),
    delayMs: int.min(0).max(60_000).default(0),
    holdMs: int.min(0).max(60_000).default(0),
    times: int.min(1).default(1),
    stream: AskStream.optional(),
    words: z.string().optional(),
  })
  .refine((script) => !script.stream || streamed.includes(script.route), 'Only ask and recordingEvents take a stream script')
  .refine((script) => script.words === undefined || script.route === 'transcribeVoice', 'Only transcribeVoice takes words');

const SettingsBody = z.strictObject({
  provider: z.enum(['local', 'better-auth']).optional(),
  flags: SessionFlags.partial().optional(),
  uploadMethod: z.enum(['auto', 'put', 'multipart', 'known']).optional(),
  partSize: int.min(1).optional(),
  handoffEmail: z.string().optional(),
  transcribeMs: int.min(0).optional(),
  storageDelayMs: int.min(0).optional(),
  storageGate: int.min(0).optional(),
  kitAnswers: z.enum(['by-hand', 'connect', 'close', 'error']).optional(),
});

/** What the service keeps of a cortel's people and settings, set like the lists it holds. */
const ACCOUNT_LISTS = ['book', 'skills', 'routines', 'invites', 'grants', 'signIn', 'history'] as const;

/** What a cortel holds, set whole list by whole list; the answers built from it are checked
 * against their routes' shapes as usual, so a malformed fixture shows as a fault. */
const ContentBody = z.strictObject({
  cortel: z.union([z.enum(['personal', 'company']), z.uuid()]).default('personal'),
  set: z.partialRecord(
    z.enum([
      'areas', 'projects', 'memories', 'review', 'groups', 'connectors', 'connections',
      'conflicts', 'removedFiles', 'pickUp', 'comingUp', 'originals', 'conversations', 'sourceItems',
      ...ACCOUNT_LISTS,
    ]),
    z.json(),
  ),
});

const SpeechBody = z.strictObject({
  ready: z.enum(['at-once', 'never']).default('at-once'),
  lineMs: int.min(100).default(1_000),
  drops: z.array(int.min(0)).default([]),
  error: z.strictObject({ afterMs: int.min(0), message: z.string() }).nullable().default(null),
  words: z.string().min(1).default('This is what you said.'),
  closes: z.enum(['on-end', 'never']).default('on-end'),
});

/** The audio every answer read aloud plays, as base64. */
const ReadAloudBody = z.strictObject({ audioBase64: z.string().min(1) });

/** Sets members of a recording's meeting note (a transcript, audio, a status) for a test, and
 * the live text said so far, as the speech socket would have made it. */
const MeetingBody = z.strictObject({
  recordingId: z.string(),
  set: z.record(z.string(), z.json()).default({}),
  live: z.strictObject({ lines: z.array(TranscriptPiece), complete: z.boolean().default(true), truncated: z.boolean().default(false) }).optional(),
});

/** A file put in storage as it is, for a note to name (a meeting's audio, say). */
const FileBody = z.strictObject({ name: z.string().min(1), contentType: z.string().min(1), base64: z.base64() });

const ClockBody = z.strictObject({ now: dateTime.nullable() });
const ActivityBody = z.strictObject({ entries: z.array(ActivityEntry) });
const SignInBody = z.strictObject({
  email: z.string().min(1),
  cortel: z.union([z.enum(['personal', 'company']), z.uuid()]).optional(),
});
/** A person's role in a cortel, set as an owner would set it. */
const MembershipBody = z.strictObject({
  email: z.string().min(1),
  cortel: z.union([z.enum(['personal', 'company']), z.uuid()]),
  role: z.enum(['owner', 'admin', 'member']),
});
/** Requests to join made up for a test, and the people who may answer them. */
const EarlyAccessBody = z.strictObject({ count: int.min(0).max(1000), admins: z.array(z.string()).default([]) });
const TokenBody = z.strictObject({ token: z.string().optional(), email: z.string().optional() });
const FaultsBody = z.strictObject({
  faults: z.array(
    z.strictObject({
      kind: z.enum(['status', 'drop']),
      status: int.min(400).max(599).default(500),
      part: int.min(1).optional(),
    }),
  ),
});

function read<T extends z.ZodType>(shape: T, raw: Buffer): z.output<T> {
  let value: unknown = {};
  try {
    if (raw.length > 0) value = JSON.parse(raw.toString('utf8'));
  } catch {
    throw refuse(400, 'invalid', 'The body is not JSON.');
  }
  const checked = shape.safeParse(value);
  if (!checked.success) throw refuse(400, 'invalid', z.prettifyError(checked.error));
  return checked.data;
}

export function inspect(
  world: World,
  req: IncomingMessage,
  res: ServerResponse,
  path: string,
  raw: Buffer,
  headers: Record<string, string>,
): void {
  const answer = (body: unknown) => sendJson(res, 200, body, headers);
  const what = `${req.method} ${path.slice(INSPECT_PREFIX.length)}`;
  switch (what) {
    case 'GET requests':
      return answer({ requests: world.requests });
    case 'DELETE requests':
      world.requests = [];
      return answer({ ok: true });
    case 'GET missing':
      return answer({ missing: world.missing });
    case 'GET capture-files':
      return answer(world.captureFiles);
    case 'GET coding-sessions':
      return answer(world.codingSessions);
    case 'GET faults':
      return answer({ faults: world.faults });
    case 'POST reset':
      resetWorld(world);
      return answer({ ok: true });
    case 'GET settings':
      return answer(world.settings);
    case 'PATCH settings': {
      const { flags, ...rest } = read(SettingsBody, raw);
      Object.assign(world.settings, rest);
      Object.assign(world.settings.flags, flags);
      return answer(world.settings);
    }
    case 'POST content': {
      const { cortel, set } = read(ContentBody, raw);
      const cortelId = cortel === 'personal' || cortel === 'company' ? SAMPLE_CORTELS[cortel] : cortel;
      const holder = contentOf(world, cortelId);
      for (const [key, value] of Object.entries(set)) {
        if ((ACCOUNT_LISTS as readonly string[]).includes(key)) Object.assign(holder.account, { [key]: value });
        else Object.assign(holder, { [key]: value } as Partial<CortelContent>);
      }
      return answer({ ok: true });
    }
    case 'POST clock': {
      const set = read(ClockBody, raw).now;
      world.clock = set === null ? null : new Date(set);
      return answer({ now: set });
    }
    case 'POST activity':
      // Newest first, as the service lists them.
      world.activity = [...read(ActivityBody, raw).entries, ...world.activity];
      return answer({ ok: true });
    case 'POST script': {
      const { route, ...script } = read(ScriptBody, raw);
      const queue = world.scripts.get(route) ?? [];
      queue.push(script);
      world.scripts.set(route, queue);
      return answer({ ok: true });
    }
    case 'DELETE script':
      // The scripted answers not met yet go: the routes answer as usual from here on.
      world.scripts.clear();
      return answer({ ok: true });
    case 'POST sessions': {
      const { email, cortel } = read(SignInBody, raw);
      const person = personForTest(world, email);
      const cortelId = cortel === 'personal' || cortel === 'company' ? SAMPLE_CORTELS[cortel] : cortel;
      return answer({ token: issueToken(world, person, cortelId) });
    }
    case 'POST membership': {
      const { email, cortel, role } = read(MembershipBody, raw);
      const person = personByEmail(world, email);
      if (!person) throw refuse(404, 'not_found', `No person ${email}.`);
      const cortelId = cortel === 'personal' || cortel === 'company' ? SAMPLE_CORTELS[cortel] : cortel;
      const membership = person.memberships.find((m) => m.cortelId === cortelId);
      if (membership) membership.role = role;
      else person.memberships.push({ cortelId, role });
      return answer({ ok: true });
    }
    case 'POST early-access': {
      const { count, admins } = read(EarlyAccessBody, raw);
      world.earlyAccess = sampleEarlyAccess(now(world), count);
      for (const email of admins) {
        const admin = personByEmail(world, email);
        if (admin) admin.isAdmin = true;
      }
      return answer({ ok: true });
    }
    case 'POST sessions/revoke': {
      const { token, email } = read(TokenBody, raw);
      if (token) revokeToken(world, token);
      else if (email) {
        const person = personByEmail(world, email);
        if (person) revokePerson(world, person.id);
      } else for (const known of [...world.tokens.keys()]) revokeToken(world, known);
      return answer({ ok: true });
    }
    case 'POST sessions/rotate': {
      const { token } = read(TokenBody, raw);
      for (const known of token ? [token] : world.tokens.keys()) world.rotating.add(known);
      return answer({ ok: true });
    }
    case 'POST speech':
      world.speech.script = read(SpeechBody, raw);
      return answer({ ok: true });
    case 'POST meeting': {
      const { recordingId, set, live } = read(MeetingBody, raw);
      const state = world.recordings.get(recordingId);
      if (!state) throw refuse(404, 'not_found', 'No such recording.');
      state.note = { ...state.note, ...(set as RecordingState['note']) };
      if (live) state.live = live;
      if (typeof set.status === 'string') state.recording.status = set.status as RecordingState['recording']['status'];
      return answer({ ok: true });
    }
    case 'POST files': {
      const { name, contentType, base64 } = read(FileBody, raw);
      const objectId = randomUUID();
      const bytes = Buffer.from(base64, 'base64');
      world.files.set(objectId, { bytes, name, contentType });
      return answer({ objectId, name, contentType, bytes: bytes.length });
    }
    case 'POST onboarding':
      return answer(steerOnboarding(world, read(OnboardingAct, raw)));
    case 'GET onboarding': {
      const agent = world.agentOnboarding;
      return answer({
        records: [...agent.records.values()].map((state) => ({ session: state.record, events: state.events })),
        links: [...agent.links.values()].map((job) => ({ jobId: job.id, reading: job.reading, kept: job.kept })),
        tracked: agent.tracked,
      });
    }
    case 'GET speech':
      return answer({ takes: world.speech.takes, dictations: world.speech.dictations });
    case 'POST read-aloud':
      world.readAloud.audio = Buffer.from(read(ReadAloudBody, raw).audioBase64, 'base64');
      return answer({ ok: true });
    case 'GET storage':
      return answer({
        inFlight: world.storageInFlight,
        maxInFlight: world.storageMaxInFlight,
        objects: [...world.objects].map(([key, object]) => ({
          key,
          bytes: object.bytes.length,
          etag: object.etag,
        })),
      });
    case 'POST storage/faults':
      world.storageFaults.push(...read(FaultsBody, raw).faults);
      return answer({ ok: true });
    case 'DELETE storage/faults':
      world.storageFaults = [];
      return answer({ ok: true });
    default:
      throw refuse(404, 'not_found', `The loopback service has no inspection endpoint ${what}.`);
  }
}
