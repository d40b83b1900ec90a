// Small rules of the service's contract that several views share.
import type { JobStatus } from './records';

export type JobShown = 'queued' | 'reading' | 'done' | 'failed';

const JOB_SHOWN: Record<JobStatus, JobShown> = {
  awaiting_upload: 'queued',
  queued: 'queued',
  processing: 'reading',
  waiting_for_hours: 'done',
  done: 'done',
  failed: 'failed',
  rejected: 'failed',
  expired: 'failed',
  cancelled: 'failed',
};

/** The one of four words a job's status shows as. */
export function jobShown(status: JobStatus): JobShown {
  return JOB_SHOWN[status];
}

/** "Claude Code (quillon)" names the tool and, in parentheses, the folder it works in. */
export function splitClientName(name: string): { tool: string; folder: string | null } {
  const text = name.trim();
  const found = /^(.*?)\s*\(([^()]*)\)$/s.exec(text);
  if (!found) return { tool: text, folder: null };
  return { tool: found[1] ?? '', folder: (found[2] ?? '').trim() };
}

/** The first run's question about a project. */
export function projectQuestion(projectName?: string | null): string {
  return projectName ? `Where does ${projectName} stand?` : 'What am I working on this week?';
}

export const MICROSOFT_UNCONFIRMED =
  'Microsoft didn’t confirm this account’s email address. Sign in with Google or with an email code instead.';
export const SIGN_IN_UNFINISHED = 'That sign-in didn’t finish. Try again.';

/** The service's two sample cortels, which offer built-in sample questions. */
export const SAMPLE_CORTELS = {
  personal: '4183d618-59ed-5a30-ad50-c43d29e96ae0',
  company: 'ab8ba5b0-9b82-5ed1-97c8-673e180f06f7',
} as const;

const NOT_A_MAC = /\b(?:iPhone|iPad|iPod|Android|Windows|Linux|CrOS)\b/;

/** The web site's offer to download the Mac app: only to a browser on a Mac. */
export function downloadOffer(userAgent: string, downloads: string): { name: 'Mac'; url: string } | null {
  if (NOT_A_MAC.test(userAgent) || !/\bMacintosh\b/.test(userAgent)) return null;
  return { name: 'Mac', url: `${downloads}/desktop/stable/Quillon.dmg` };
}
