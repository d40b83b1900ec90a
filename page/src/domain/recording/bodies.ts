// A chunk as the service takes it, and a voice note's chunks as one piece of audio.
import type { CaptureChunk } from '../../shell/host';

function bytesOf(base64: string): Uint8Array<ArrayBuffer> {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/** The chunk's audio bytes as one binary object of its media type, the upload's body. */
export function chunkBody(chunk: Pick<CaptureChunk, 'mediaType' | 'contentBase64'>): Blob {
  return new Blob([bytesOf(chunk.contentBase64)], { type: chunk.mediaType });
}

/** The audio of every chunk, in the order given, joined and encoded again as one base64 text. */
export function joinedBase64(chunks: readonly Pick<CaptureChunk, 'contentBase64'>[]): string {
  const parts = chunks.map((chunk) => bytesOf(chunk.contentBase64));
  const joined = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    joined.set(part, at);
    at += part.length;
  }
  return base64Of(joined);
}

/** Bytes as base64 text. */
export function base64Of(bytes: Uint8Array): string {
  let text = '';
  // In slices of 32768 bytes: spreading a long recording's bytes into one call would overflow the stack.
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}
