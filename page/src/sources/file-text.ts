// A text file's secrets taken out of its bytes, in the encoding the file was written in.
import { base64Of, bytesOf, fromCodes, latin1 } from '../kit/base64';
import { redactSecrets } from './redact';

/** A text as read from bytes, and how to turn a changed text back into bytes the same way. */
interface Decoded {
  text: string;
  encode: (text: string) => Uint8Array;
}

function utf16(bytes: Uint8Array, littleEndian: boolean): Decoded {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const units = new Uint16Array((bytes.length - 2) / 2);
  for (let i = 0; i < units.length; i++) units[i] = view.getUint16(2 + i * 2, littleEndian);
  return {
    text: fromCodes(units),
    encode: (changed) => {
      const out = new Uint8Array(2 + changed.length * 2);
      out.set(bytes.subarray(0, 2));
      const writer = new DataView(out.buffer);
      for (let i = 0; i < changed.length; i++) writer.setUint16(2 + i * 2, changed.charCodeAt(i), littleEndian);
      return out;
    },
  };
}

/** Reads text in its own encoding: UTF-8 when it is valid UTF-8, UTF-16 when it starts with a
 * byte-order mark, and otherwise one character per byte, which every byte sequence is. */
export function decodeText(bytes: Uint8Array): Decoded {
  try {
    const text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
    return { text, encode: (changed) => new TextEncoder().encode(changed) };
  } catch {
    // Not UTF-8: one of the encodings below.
  }
  if (bytes.length % 2 === 0 && bytes[0] === 0xff && bytes[1] === 0xfe) return utf16(bytes, true);
  if (bytes.length % 2 === 0 && bytes[0] === 0xfe && bytes[1] === 0xff) return utf16(bytes, false);
  return {
    text: latin1(bytes),
    // The redactor writes only ASCII, so every character still fits one byte.
    encode: (changed) => Uint8Array.from(changed, (char) => char.charCodeAt(0) & 0xff),
  };
}

/** A text file's base64 with its secrets taken out; the bytes stay as they were when none was. */
export function withoutSecrets(base64: string): { base64: string; removed: number } {
  const decoded = decodeText(bytesOf(base64));
  const redacted = redactSecrets(decoded.text);
  if (redacted.count === 0) return { base64, removed: 0 };
  return { base64: base64Of(decoded.encode(redacted.text)), removed: redacted.count };
}
