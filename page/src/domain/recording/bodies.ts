// A chunk as the service takes it, and a voice note's chunks as one piece of audio.
import { base64Of, bytesOf } from '../../kit/base64';
import type { CaptureChunk } from '../../bridge/host';

/** The chunk's audio bytes as one binary object of its media type, the upload's body. */
export function chunkBody(chunk: Pick<CaptureChunk, 'mediaType' | 'base64'>): Blob {
  return new Blob([bytesOf(chunk.base64) as BlobPart], { type: chunk.mediaType });
}

/** The audio of every chunk, in the order given, joined and encoded again as one base64 text. */
export function joinedBase64(chunks: readonly Pick<CaptureChunk, 'base64'>[]): string {
  const parts = chunks.map((chunk) => bytesOf(chunk.base64));
  const joined = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    joined.set(part, at);
    at += part.length;
  }
  return base64Of(joined);
}
