// The ask step's first question, and waiting for the answer the service prepares from what the
// person kept of their links.
import { projectQuestion } from '../../../api/contract';
import type { AgentOnboarding, FirstAnswer } from '../../../api/records';

export const FIRST_ANSWER_EVERY_MS = 1500;
export const FIRST_ANSWER_LIMIT_MS = 60_000;

/** The question offered first: the record's first answer's, else about the project of the first
 * saved item (or the first project), else about the week. */
export function suggestedQuestion(record: AgentOnboarding | null): string {
  if (record?.firstAnswer?.question) return record.firstAnswer.question;
  const groups = record?.added ?? [];
  const project =
    groups.find((group) => group.items.some((item) => item.state === 'saved'))?.project ?? groups.find((group) => group.project)?.project;
  return projectQuestion(project?.name);
}

export interface WaitParts {
  /** The record's first answer as it stands; a failed read counts as still preparing. */
  read: () => Promise<FirstAnswer | null | undefined>;
  /** Resolves after the time given; rejects (or never resolves) once the wait is called off. */
  pause: (ms: number) => Promise<void>;
  now: () => number;
}

/** Reads the first answer every 1.5 s until it is no longer preparing; after a minute it counts as
 * failed, and a record without one gives null. */
export async function waitForFirstAnswer(first: FirstAnswer | null, parts: WaitParts): Promise<FirstAnswer | null> {
  const started = parts.now();
  let answer = first;
  while (answer?.status === 'preparing') {
    if (parts.now() - started >= FIRST_ANSWER_LIMIT_MS) return { ...answer, status: 'failed' };
    await parts.pause(FIRST_ANSWER_EVERY_MS);
    try {
      answer = (await parts.read()) ?? null;
    } catch {
      // A failed read is tried again at the next turn, within the same minute.
    }
  }
  return answer;
}
