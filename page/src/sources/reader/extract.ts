// Memories from one stretch of a coding session: what the person said and what the assistant
// said are read separately, one after the other, so a guess of the assistant never passes for
// something the person stated. Tool output is never read.
import type { z } from '../../api/shapes';
import { SessionItem } from '../../api/records';
import type { ReadingInstructions, ReadingService } from './service';

export interface Turn {
  role: 'user' | 'assistant' | 'tool';
  text: string;
}

export interface Memories {
  stated: SessionItem[];
  guessed: SessionItem[];
}

type Reading = Pick<ReadingService, 'read' | 'prompt'>;

/** A record's problems as one line: each as "path.to.field: message" ("item" for the record). */
function problems(issues: readonly z.core.$ZodIssue[]): string {
  return issues.map((issue) => `${issue.path.length > 0 ? issue.path.join('.') : 'item'}: ${issue.message}`).join('; ');
}

const textOf = (turns: readonly Turn[], role: Turn['role']) =>
  turns.filter((turn) => turn.role === role).map((turn) => turn.text).join('\n\n');

async function readMemories(
  service: Reading,
  instructions: ReadingInstructions,
  session: { title: string; endedAt: Date | string },
  text: string,
  today: Date,
  onBadItem: (problem: string) => void,
): Promise<SessionItem[]> {
  if (text.trim() === '') return [];
  const records = await service.read({
    text: service.prompt({ title: session.title, saidAt: session.endedAt, today: today.toISOString(), text }),
    instructions: instructions.instructions,
    schema: instructions.schema,
  });
  const kept: SessionItem[] = [];
  for (const record of records) {
    const checked = SessionItem.safeParse(record);
    if (checked.success) kept.push(checked.data);
    else onBadItem(problems(checked.error.issues));
  }
  return kept;
}

/** Reads the person's text, then the assistant's; a failed reading ends the extraction and
 * reaches the caller, who decides with `readerUnusable` whether to hold its work. */
export async function extractMemories(
  service: Reading,
  instructions: ReadingInstructions,
  session: { title: string; endedAt: Date | string },
  turns: readonly Turn[],
  today: Date,
  onBadItem: (problem: string) => void,
): Promise<Memories> {
  const stated = await readMemories(service, instructions, session, textOf(turns, 'user'), today, onBadItem);
  const assistant = await readMemories(service, instructions, session, textOf(turns, 'assistant'), today, onBadItem);
  const statedTexts = new Set(stated.map((memory) => memory.text));
  return { stated, guessed: assistant.filter((memory) => !statedTexts.has(memory.text)) };
}
