// Bytes as base64 text and back, with the engine's own conversions where it has them.

type Base64Bytes = { fromBase64?: (text: string) => Uint8Array };
type ToBase64 = { toBase64?: () => string };

/** The bytes a base64 text stands for. */
export function bytesOf(base64: string): Uint8Array {
  const native = (Uint8Array as Base64Bytes).fromBase64;
  if (native) return native(base64);
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Characters of the given codes; in small slices, which engines turn into text fastest. */
export function fromCodes(codes: ArrayLike<number> & { slice(start: number, end: number): ArrayLike<number> }): string {
  const parts: string[] = [];
  for (let i = 0; i < codes.length; i += 4096) {
    parts.push(String.fromCharCode.apply(null, codes.slice(i, i + 4096) as unknown as number[]));
  }
  return parts.join('');
}

/** Each byte as the character of the same number. */
export const latin1 = (bytes: Uint8Array) => fromCodes(bytes);

/** Bytes as base64 text. */
export function base64Of(bytes: Uint8Array): string {
  const native = (bytes as ToBase64).toBase64;
  return native ? native.call(bytes) : btoa(latin1(bytes));
}
