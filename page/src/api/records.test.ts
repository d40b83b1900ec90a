import { describe, expect, test } from 'vitest';
import { SAMPLE_CORTELS, sampleAnswer, sampleContent, samplePeople } from '../../../tests/fake-service/fixtures';
import { sessionRecord } from '../../../tests/fake-service/sessions';
import { freshWorld } from '../../../tests/fake-service/world';
import {
  Answer,
  Job,
  Memory,
  Session,
  SessionFlags,
  SessionItem,
  TurnRange,
  ProjectLabel,
  UploadPlan,
} from './records';
import { dateTime, uuid } from './shapes';

const world = freshWorld('http://127.0.0.1:1', 'http://127.0.0.1:2');
const [maya] = world.people;
if (!maya) throw new Error('no sample person');
const session = sessionRecord(world, { personId: maya.id, cortelId: SAMPLE_CORTELS.personal });
const content = sampleContent(samplePeople().cortels[0]!, maya, new Date('2025-03-01T09:00:00Z'));
const memory = content.memories[0]!;

describe('the session record', () => {
  const flagNames = Object.keys(SessionFlags.shape);

  test('has the 21 feature switches', () => {
    expect(flagNames).toHaveLength(21);
    expect(Session.safeParse(session).success).toBe(true);
  });

  test.each(flagNames)('fails without the flag %s', (flag) => {
    const flags: Record<string, unknown> = { ...session.flags };
    delete flags[flag];
    expect(Session.safeParse({ ...session, flags }).success).toBe(false);
  });

  test('fails when a flag is not a boolean', () => {
    expect(Session.safeParse({ ...session, flags: { ...session.flags, chat_shell: 'yes' } }).success).toBe(false);
  });

  test('drops keys it does not know, anywhere', () => {
    const read = Session.parse({
      ...session,
      extra: 1,
      user: { ...session.user, nickname: 'M' },
      flags: { ...session.flags, future_flag: true },
    });
    expect(read).not.toHaveProperty('extra');
    expect(read.user).not.toHaveProperty('nickname');
    expect(read.flags).not.toHaveProperty('future_flag');
  });
});

describe('times and ids', () => {
  test.each([
    ['2025-03-01T09:00:00Z', true],
    ['2025-03-01T09:00:00.123456Z', true],
    ['2025-03-01T09:00:00+02:00', false],
    ['2025-03-01T09:00:00', false],
  ])('the date-time %s is accepted: %s', (text, ok) => {
    expect(dateTime.safeParse(text).success).toBe(ok);
  });

  test.each([
    ['4183d618-59ed-5a30-ad50-c43d29e96ae0', true],
    ['00000000-0000-0000-0000-000000000000', true],
    ['4183d618-59ed-5a30-ad50', false],
    ['not-a-uuid', false],
  ])('the id %s is a uuid: %s', (text, ok) => {
    expect(uuid.safeParse(text).success).toBe(ok);
  });
});

describe('defaults filled when the service leaves them out', () => {
  test('an answer without nearMisses, logged, window or conversationId', () => {
    const read = Answer.parse(sampleAnswer('What froze?', 'The list.', content, new Date()));
    expect(read.nearMisses).toEqual([]);
    expect(read.logged).toBe(true);
    expect(read.window).toBeNull();
    expect(read.conversationId).toBeNull();
    expect(read.kind).toBe('answer');
  });

  test('a memory without canMove cannot be moved', () => {
    expect(Memory.parse(memory).canMove).toBe(false);
  });
});

test('a "known" upload plan carries its job and no upload addresses', () => {
  const job = {
    id: '5b3a1c2e-0000-4000-8000-000000000001',
    status: 'done',
    sourceKind: 'file',
    app: 'file',
    label: 'notes.pdf',
    stage: null,
    progress: null,
    message: 'Read.',
    attempt: 1,
    found: [],
    reviewGroupId: null,
    sourceId: null,
    recordingId: null,
    createdAt: '2025-03-01T09:00:00Z',
    finishedAt: '2025-03-01T09:00:01Z',
  };
  expect(Job.safeParse(job).success).toBe(true);
  const plan = UploadPlan.parse({
    uploadId: job.id,
    method: 'known',
    job,
    url: 'https://storage.example/x',
  });
  expect(plan).not.toHaveProperty('url');
  expect(plan.method === 'known' && plan.job.id).toBe(job.id);
  expect(UploadPlan.safeParse({ uploadId: job.id, method: 'known' }).success).toBe(false);
});

describe('records with rules of their own', () => {
  const item = {
    kind: 'decision',
    text: ' Ship on Friday ',
    entities: [],
    due: '2025-04-30',
    due_precision: 'day',
    at: '12:05',
    quote: '',
  };

  test('a session item is read with its constant fields filled', () => {
    expect(SessionItem.parse(item)).toEqual({
      ...item,
      text: 'Ship on Friday',
      action: 'add',
      of: null,
      contradicts: false,
      links: [],
    });
  });

  test.each([
    [{ due: '30.04.2025' }, 'A due date is YYYY-MM-DD'],
    [{ due: '2025-02-30' }, 'No such date'],
    [{ at: '1205' }, 'A transcript time is mm:ss or h:mm:ss'],
    [{ surprise: true }, 'Unrecognized key: "surprise"'],
    [{ links: ['x'] }, undefined],
    [{ contradicts: true }, undefined],
  ])('a session item with %o is refused', (change, message) => {
    const checked = SessionItem.safeParse({ ...item, ...change });
    expect(checked.success).toBe(false);
    if (message) expect(checked.error?.issues.map((issue) => issue.message)).toContain(message);
  });

  test('a turn range must not run backwards', () => {
    expect(TurnRange.safeParse({ from: 2, to: 2 }).success).toBe(true);
    expect(TurnRange.safeParse({ from: 3, to: 2 }).error?.issues[0]?.message).toBe(
      'turns.from is after turns.to',
    );
  });

  test('a project key is a SHA-256, not a path', () => {
    expect(ProjectLabel.safeParse({ key: 'a'.repeat(64), label: 'x' }).success).toBe(true);
    expect(ProjectLabel.safeParse({ key: '/home/me/project', label: 'x' }).error?.issues[0]?.message).toBe(
      'A project key is a SHA-256 in hex, not a path or a name',
    );
  });
});
