// The kinds of text the redactor is timed on, each as the page hands it over: one file or one
// turn at a time. secretlint's rule vectors, lines dense with keys, input built to be slow,
// English prose, this repository's own source code and Markdown, and AI-session turns.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { adversarial, generatedCorpus, vectors } from './corpus.mjs';

const ROOT = fileURLToPath(new URL('../..', import.meta.url));
/** Prose every Debian system has: the licences of base-files. */
const LICENCES = '/usr/share/common-licenses';

/** A text cut into pieces of at most 64 KB, the size of a file the page reads whole. */
function pieces(text) {
  const cut = [];
  for (let at = 0; at < text.length; at += 64 * 1024) cut.push(text.slice(at, at + 64 * 1024));
  return cut;
}

/** This repository's source code and Markdown, a file a text: every third file of each kind, in
 * the order git lists them, and every Markdown file. */
function repositoryFiles() {
  const listed = execFileSync('git', ['ls-files'], { cwd: ROOT, encoding: 'utf8' }).split('\n');
  const code = listed.filter((path) => /\.(?:ts|tsx|mjs|cpp|hpp|c|h|sh|cmake)$/.test(path) && !path.startsWith('bench/redact/vectors/'));
  const chosen = [...code.filter((_, i) => i % 3 === 0), ...listed.filter((path) => path.endsWith('.md'))];
  return chosen.map((path) => ({ path, text: readFileSync(join(ROOT, path), 'utf8') }));
}

/** The licences' prose, a paragraph a sentence list: what a person's or assistant's words are
 * made of in the session turns. */
function proseSentences(prose) {
  return prose.join('\n').split(/(?<=[.?!])\s+/).map((sentence) => sentence.replace(/\s+/g, ' ').trim()).filter((s) => s.length > 20);
}

/** AI-session turns as the transcript readers hand them to the redactor, one text per turn: the
 * person's words (a key in one of fifty), the assistant's answer, a tool call as its name and
 * JSON input, and the tool's output (a file of this repository, as a read gives it). */
function sessionTurns(sentences, files, megabytes) {
  const KEY = 'sk-ant-api03-Ab3dEf6hIj9lMn2pQr5tUv8xYz1bCd4fGh7jKl0n';
  const turns = [];
  let size = 0;
  for (let i = 0; size < megabytes * 1e6; i += 1) {
    const said = (from, count) => Array.from({ length: count }, (_, k) => sentences[(from + k) % sentences.length]).join(' ');
    const file = files[i % files.length];
    const exchange = [
      i % 50 === 0 ? `${said(i * 3, 2)} The key is ${KEY}` : said(i * 3, 2),
      said(i * 7, 5),
      `Read ${JSON.stringify({ file_path: `/home/ana/quillon/${file.path}` })}`,
      file.text.slice(0, 8000),
    ];
    for (const text of exchange) {
      turns.push(text);
      size += Buffer.byteLength(text);
    }
  }
  return turns;
}

/** Every kind: its name and its texts. Built the same on every run. */
export function kinds() {
  const prose = readdirSync(LICENCES).sort().map((name) => readFileSync(join(LICENCES, name), 'utf8'));
  const files = repositoryFiles();
  return [
    { name: "secretlint's vectors", texts: vectors().map((vector) => vector.text) },
    { name: 'dense key lines', texts: pieces(generatedCorpus(400).map((line) => line.text).join('\n')) },
    { name: 'built to be slow', texts: pieces(adversarial(1 << 20)) },
    { name: 'English prose', texts: prose.flatMap(pieces) },
    { name: 'code and Markdown', texts: files.flatMap((file) => pieces(file.text)) },
    { name: 'AI-session turns', texts: sessionTurns(proseSentences(prose), files, 1) },
  ];
}
