import { expect, test } from 'vitest';
import { fakeNative, Refusal } from '../../tests/unit/fake-native';
import { DROPPED_SLICE, droppedFilesAdapter } from './dropped-files';
import { makeNative } from './native';
import type { DroppedFile } from './records';

function rig(bytes: Uint8Array, refuseAt?: number) {
  const native = fakeNative('main');
  const reads: { offset: number; length: number }[] = [];
  const released: number[] = [];
  native.handle('dropped_read', (args) => {
    const { offset, length } = args as { offset: number; length: number };
    reads.push({ offset, length });
    if (offset === refuseAt) throw new Refusal('The dropped file changed while Quillon read it. Drop it again.');
    return Buffer.from(bytes.subarray(offset, offset + length)).toString('base64');
  });
  native.handle('dropped_release', (args) => {
    released.push(args.id as number);
    return null;
  });
  const bridge = makeNative(native.transport, {
    userAgent: () => 'Mozilla/5.0 (X11; Linux x86_64)',
    notificationPermission: () => null,
    requestNotificationPermission: async () => 'denied',
  });
  return { native, adapter: droppedFilesAdapter(bridge), reads, released };
}

const held = (size: number): DroppedFile => ({ id: 7, name: 'scan.pdf', size, modifiedMs: 1_700_000_000_000, type: 'application/pdf' });

test('a held file is read in slices into a file of the page with its name, type and time, then let go', async () => {
  const size = DROPPED_SLICE * 2 + 5;
  const bytes = new Uint8Array(size).map((_, i) => i % 251);
  const { adapter, reads, released } = rig(bytes);
  const file = await adapter.read(held(size));
  expect(reads).toEqual([
    { offset: 0, length: DROPPED_SLICE },
    { offset: DROPPED_SLICE, length: DROPPED_SLICE },
    { offset: DROPPED_SLICE * 2, length: 5 },
  ]);
  expect(file).toMatchObject({ name: 'scan.pdf', type: 'application/pdf', lastModified: 1_700_000_000_000, size });
  // Compared as one buffer: a deep comparison of millions of numbers takes minutes.
  expect(Buffer.from(await file.arrayBuffer()).equals(bytes)).toBe(true);
  expect(released).toEqual([7]);
});

test.each([
  // The desktop refuses the second slice.
  ['refused by the desktop', DROPPED_SLICE + 1, DROPPED_SLICE + 1, 'The dropped file changed while Quillon read it. Drop it again.'],
  // Three bytes are left of the ten the drop said.
  ['cut short since the drop', 3, 10, 'scan.pdf got shorter while it was read'],
])('a file %s fails the read and is let go all the same', async (_, bytes, size, message) => {
  const { adapter, released } = rig(new Uint8Array(bytes), DROPPED_SLICE);
  await expect(adapter.read(held(size))).rejects.toThrow(message);
  expect(released).toEqual([7]);
});

test('an empty file needs no read', async () => {
  const { adapter, reads, released } = rig(new Uint8Array());
  expect((await adapter.read(held(0))).size).toBe(0);
  expect(reads).toEqual([]);
  expect(released).toEqual([7]);
});
