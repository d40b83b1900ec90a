// The page's side of the local reader: its three commands, with the native error record turned
// into an error object the callers can tell apart from a bridge failure, and the two questions
// every caller asks of an answer: is there a reader at all, and can this one be used now.
import { type Native, readerErrorOf } from '../../bridge/native';

export type ReaderStatus = Awaited<ReturnType<Native['readerProbe']>>;
export type ReadRequest = Parameters<Native['readerRead']>[0];
export type ReadResult = Awaited<ReturnType<Native['readerRead']>>;
type ReaderErrorRecord = NonNullable<ReturnType<typeof readerErrorOf>>;
export type ReaderErrorKind = ReaderErrorRecord['kind'];

export type ReaderNative = Pick<Native, 'readerProbe' | 'readerRead' | 'readerSweep'>;

/** A failure the reader itself reported: its kind says whether the reader can be used again. */
export class ReaderError extends Error {
  override readonly name = 'ReaderError';
  constructor(
    readonly kind: ReaderErrorKind,
    message: string,
    readonly agent: ReaderErrorRecord['agent'],
  ) {
    super(message);
  }
}

/** The reader's commands as one object: the set-up views and the reading service share it. */
export interface ReaderClient {
  check: () => Promise<ReaderStatus>;
  read: (request: ReadRequest) => Promise<ReadResult>;
  sweep: () => Promise<void>;
}

/** A failure of a reader command as the reader's error object when the native side sent its
 * record; anything else (a bridge failure, a reply of another shape) goes on unchanged. */
function asReaderError(failure: unknown): unknown {
  const record = readerErrorOf(failure);
  return record ? new ReaderError(record.kind, record.message, record.agent) : failure;
}

const throwing = <T>(call: Promise<T>): Promise<T> =>
  call.catch((failure: unknown) => {
    throw asReaderError(failure);
  });

export function readerClient(native: ReaderNative): ReaderClient {
  return {
    check: () => throwing(native.readerProbe()),
    // No time limit is sent: the native side's own (ten minutes) holds.
    read: ({ text, instructions, schema }) => throwing(native.readerRead({ text, instructions, schema })),
    sweep: async () => {
      await throwing(native.readerSweep());
    },
  };
}

/** No assistant that could read is installed at all (also when none was looked at). */
export function noReaderInstalled(status: ReaderStatus): boolean {
  return status.agents.every((report) => report.state === 'not_installed' || report.state === 'not_verified');
}

const UNUSABLE: readonly ReaderErrorKind[] = ['no_reader', 'not_installed', 'refused_version', 'tools_not_off', 'spawn'];

/** The reader cannot be used until a new probe says otherwise; the other kinds concern one reading. */
export function readerUnusable(error: unknown): boolean {
  return error instanceof ReaderError && UNUSABLE.includes(error.kind);
}
