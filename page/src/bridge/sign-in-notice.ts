// The sign-in notice: tells the desktop program which account is signed in, once the signed-in
// window is there, and keeps trying until the program has it. A sign-out from an earlier run that
// the program never got is passed on first.
import { ApiError, type ApiClient } from '../api/client';
import type { Session } from '../api/records';
import { accountKey } from './account-key';
import { serialQueue } from './serial-queue';
import type { Native } from './native';
import {
  type Marks, UNCONFIRMED_MARK, UNSAVED_MARK, markSet, pendingNotices, signOutHere, tellSignedOut,
} from './sign-out-bookkeeping';

/** How long a failed attempt waits before the next one. */
export const NOTICE_RETRY_MS = 30_000;

export type NoticeNative = Pick<Native, 'sourcesSignedIn' | 'sourcesSignedOut'>;

export class SignInNotice {
  /** True once the program was told who is signed in; false when stopped first or nobody is. */
  readonly ready: Promise<boolean>;

  private settle: (ready: boolean) => void = () => {};
  private stopped = false;
  private retry: ReturnType<typeof setTimeout> | undefined;
  private endRace: () => void = () => {};
  private readonly raceEnded: Promise<null>;

  /** Stops without a word to the program: what a sign-out does to the notices still trying. */
  private readonly halt = (): void => {
    pendingNotices.delete(this.halt);
    this.stopped = true;
    clearTimeout(this.retry);
    this.settle(false);
    this.endRace();
  };

  constructor(
    private readonly client: ApiClient,
    private readonly native: NoticeNative,
    private readonly store: Marks,
    /** Gets the account key once the program has it, and null when the notice stops. */
    private readonly onAccount: (account: string | null) => void,
  ) {
    this.ready = new Promise((resolve) => {
      this.settle = resolve;
    });
    this.raceEnded = new Promise((resolve) => {
      this.endRace = () => resolve(null);
    });
    pendingNotices.add(this.halt);
    this.run();
  }

  /** Ends the notice, forgets the account and tells the program that Sign out was pressed. */
  stop(): void {
    this.halt();
    this.onAccount(null);
    void signOutHere(this.native, this.store, 'pressed');
  }

  private run(): void {
    this.retry = undefined;
    serialQueue(() => this.attempt()).then(
      () => this.settle(!this.stopped),
      (error: unknown) => {
        if (this.stopped || (error instanceof ApiError && error.status === 401)) {
          this.settle(false);
          return;
        }
        console.error('Could not tell Quillon on this computer who is signed in', error);
        this.retry = setTimeout(() => this.run(), NOTICE_RETRY_MS);
      },
    );
  }

  private async attempt(): Promise<void> {
    if (this.stopped) return;
    if (markSet(this.store, UNSAVED_MARK) || markSet(this.store, UNCONFIRMED_MARK)) {
      await tellSignedOut(this.native, this.store, 'ended');
    }
    const session: Session | null = await Promise.race([this.client.call('getSession'), this.raceEnded]);
    if (this.stopped || !session) return;
    const account = await accountKey(this.store, session.user.id);
    if (this.stopped) return;
    await this.native.sourcesSignedIn(account, session.timeZone);
    if (this.stopped) return;
    this.onAccount(account);
  }
}
