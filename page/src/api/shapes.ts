// The building blocks every service record is made of. Objects made with `z.object` drop keys
// they do not name when a response is read; `z.strictObject` refuses them instead.
import { z } from 'zod';

export { z };

/** 8-4-4-4-12 hexadecimal of any version: the service's own sample ids are not version 4. */
export const uuid = z.guid();

/** UTC with the Z designator only: a time with an offset would be read in the wrong zone unnoticed. */
export const dateTime = z.iso.datetime();

/** A calendar date such as 2025-03-01 (a day that does not exist fails). */
export const date = z.iso.date();

export const int = z.number().int();

/** Text whose white space at both ends is removed before its length is checked. */
export function trimmed(min: number, max: number) {
  return z.string().trim().min(min).max(max);
}

/** Text that must hold more than white space, within a length. */
export function answerText(max: number, blankMessage: string) {
  return z
    .string()
    .max(max)
    .refine((value) => value.trim().length > 0, blankMessage);
}

/** A map of free text keys to values of one shape. */
export function mapOf<T extends z.ZodType>(value: T) {
  return z.record(z.string(), value);
}

/** The empty object shape that a route carries for params, query or body it does not have. */
export function emptyShape() {
  return z.object({});
}

/** Raw bytes as a route with a binary body takes them: a blob, an array buffer or a typed array. */
export type BinaryContent = Blob | ArrayBuffer | ArrayBufferView;

function isBinary(value: unknown): value is BinaryContent {
  return (
    value instanceof ArrayBuffer ||
    ArrayBuffer.isView(value) ||
    (typeof Blob !== 'undefined' && value instanceof Blob)
  );
}

export const binaryContent = z.custom<BinaryContent>(isBinary, 'Expected binary content');

/** Standard base64 text, as the live sockets carry audio. */
export function base64Text(max: number) {
  return z
    .string()
    .max(max)
    .regex(/^[A-Za-z0-9+/]*={0,2}$/, 'Expected base64 text');
}
