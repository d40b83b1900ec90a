// The version number in what a coding tool answers to "--version". Tools word it their own way
// ("2.1.348 (Claude Code)", "codex-cli 0.46.0", "cursor-agent 2025.09.18-7ae6800", "v1.4.2"), and the
// found screen already names the tool, so it shows the number alone.

// Dotted numbers with an optional pre-release or build part, not glued to a word before them
// ("python3.11" names a program, not a version); a leading "v" is dropped.
const DOTTED = /(?<![\p{L}\p{N}_.-])v?(\d+(?:\.\d+)+(?:[-+][0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)*)(?![\p{L}\p{N}_])/u;
// A tool that counts its releases with one number ("build 412") says it as a word of its own.
const WHOLE = /(?<![\p{L}\p{N}_.-])v?(\d+)(?![\p{L}\p{N}_.])/u;

/** The version number in a tool's answer, or null when it holds none. */
export function versionNumber(answer: string): string | null {
  return (DOTTED.exec(answer) ?? WHOLE.exec(answer))?.[1] ?? null;
}
