export interface Finding {
  messageId: string;
  range: [number, number];
}
export interface Vector {
  name: string;
  text: string;
  messages: Finding[];
}
export interface CorpusLine {
  vendor: string;
  text: string;
  secret: boolean;
}
export interface Compared {
  misses: { id: string; span: string }[];
  listed: { id: string; span: string }[];
}
export function vectorsFolder(): string;
export function covering(messageId: string): string[];
export function vectors(): Vector[];
export function secretlint(): Promise<(content: string) => Promise<Finding[]>>;
export function compare(
  text: string,
  messages: Finding[],
  redact: (text: string) => string,
): Compared;
export function generatedCorpus(count?: number, seed?: number): CorpusLine[];
export function adversarial(size?: number): string;
