// The About-you digest: what the kept projects' recent sessions and rules files say about the
// person, small enough to send, with secrets taken out. Only Claude Code and Codex sessions are
// read for it.
import { z } from '../../api/shapes';
import { DIGEST_LIMIT, digestSize, routes } from '../../api/routes';
import { cut } from '../../kit/cut';
import type { Native } from '../../bridge/native';
import type { FoundProject } from '../../bridge/records';
import { bytesOf } from '../../kit/base64';
import { redactText } from '../../sources/redact';
import { claudeSessionReader, codexSessionReader } from '../../sources/sessions/readers';
import type { FileInfo, SessionTool } from '../../sources/sessions/transcript';

export const WINDOW_MS = 30 * 86_400_000;
export const LIMITS = {
  projects: 50,
  titles: 30,
  title: 200,
  lines: 100,
  line: 500,
  rulesFiles: 10,
  rulesText: 8000,
  files: 200,
} as const;

export type AboutYouDigest = z.infer<typeof routes.draftDesktopAboutYou.body>;
type DigestProject = AboutYouDigest['projects'][number];

export type DigestNative = Pick<Native, 'sessionFiles' | 'codexSessions' | 'readFile' | 'rulesFiles' | 'sessionProject'>;

/** The text whole when it has at most `n` characters, else its first n − 1 and "…". A cut
 * never leaves half of a surrogate pair. */
export function cutTo(text: string, n: number): string {
  return text.length <= n ? cut(text, n) : `${cut(text, n - 1)}…`;
}

/** Drops typed lines from the end, then the last title of the project with the most titles,
 * then rules files from the end, until the digest is within the limit. */
export function trimmed(digest: AboutYouDigest): AboutYouDigest {
  const out: AboutYouDigest = {
    projects: digest.projects.map((project) => ({ ...project, sessionTitles: [...project.sessionTitles] })),
    typedLines: [...digest.typedLines],
    rulesFiles: [...digest.rulesFiles],
  };
  let size = digestSize(out);
  while (size > DIGEST_LIMIT && out.typedLines.length > 0) size -= out.typedLines.pop()!.length;
  while (size > DIGEST_LIMIT) {
    let most: DigestProject | undefined;
    for (const project of out.projects) {
      if (project.sessionTitles.length > (most?.sessionTitles.length ?? 0)) most = project;
    }
    if (most === undefined) break;
    size -= most.sessionTitles.pop()!.length;
  }
  while (size > DIGEST_LIMIT && out.rulesFiles.length > 0) {
    const file = out.rulesFiles.pop()!;
    size -= file.name.length + file.text.length;
  }
  return out;
}

/** The digest as the local reader is given it. */
export function digestText(digest: AboutYouDigest): string {
  const lines = ['<digest>', 'Projects:'];
  for (const project of digest.projects) {
    lines.push(`- ${project.name}`);
    for (const title of project.sessionTitles) lines.push(`  - ${title}`);
  }
  lines.push('', 'Lines the person typed:');
  for (const line of digest.typedLines) lines.push(`- ${line}`);
  lines.push('', 'Rules files:');
  for (const file of digest.rulesFiles) lines.push(`## ${file.name}`, file.text);
  lines.push('</digest>');
  return lines.join('\n');
}

const utf8 = new TextDecoder();

interface SessionFile extends FileInfo {
  reader: SessionTool;
}

async function recentSessions(native: DigestNative, since: number): Promise<SessionFile[]> {
  const [claude, codex] = await Promise.all([native.sessionFiles('claude_code', since), native.codexSessions()]);
  return [
    ...claude.map((file) => ({ ...file, reader: claudeSessionReader })),
    ...codex.files.map((file) => ({ ...file, reader: codexSessionReader })),
  ]
    .filter((file) => file.modifiedMs >= since)
    .sort((a, b) => b.modifiedMs - a.modifiedMs)
    .slice(0, LIMITS.files);
}

/** The digest of the kept projects, from the sessions of the last 30 days before `now`. */
export async function aboutYouDigest(native: DigestNative, kept: FoundProject[], now = Date.now()): Promise<AboutYouDigest> {
  const since = now - WINDOW_MS;
  const byKey = new Map<string, DigestProject>();
  const projects = kept.map((project) => {
    const made = { name: cutTo(project.label, LIMITS.title), sessionTitles: [] as string[] };
    if (!byKey.has(project.key)) byKey.set(project.key, made);
    return made;
  });
  const typedLines: string[] = [];
  const keyOfFolder = new Map<string, Promise<string | null>>();
  const projectKey = (folder: string) => {
    let key = keyOfFolder.get(folder);
    if (key === undefined) {
      key = native.sessionProject(folder).then((project) => project?.key ?? null);
      keyOfFolder.set(folder, key);
    }
    return key;
  };

  for (const file of await recentSessions(native, since)) {
    let session;
    try {
      session = file.reader.parse(utf8.decode(bytesOf(await native.readFile(file.path))), file.path, file.modifiedMs);
    } catch (error) {
      console.error('A session was left out of the About you draft', error);
      continue;
    }
    if (!session?.folder) continue;
    const project = byKey.get((await projectKey(session.folder)) ?? '');
    if (project === undefined) continue;
    const title = cutTo(redactText(session.title), LIMITS.title);
    if (project.sessionTitles.length < LIMITS.titles && !project.sessionTitles.includes(title)) {
      project.sessionTitles.push(title);
    }
    for (const turn of session.transcript) {
      if (typedLines.length >= LIMITS.lines) break;
      if (turn.role !== 'user') continue;
      const line = cutTo(redactText(turn.text).trim(), LIMITS.line);
      if (line && !typedLines.includes(line)) typedLines.push(line);
    }
  }

  const rulesFiles = (await native.rulesFiles(kept.map((project) => project.folder)))
    .slice(0, LIMITS.rulesFiles)
    .map((file) => ({ name: cutTo(file.name, LIMITS.title), text: cutTo(redactText(file.text), LIMITS.rulesText) }));

  const digest = trimmed({ projects: projects.slice(0, LIMITS.projects), typedLines, rulesFiles });
  return routes.draftDesktopAboutYou.body.parse(digest);
}
