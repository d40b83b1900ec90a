import { expect, test } from 'vitest';
import { DROPPED_FILE_LIMIT } from '../../bridge/dropped-files';
import type { DroppedFile } from '../../bridge/records';
import { releaseDropped, takeDropped } from './dropped';

const held = (id: number, name: string, size = 5): DroppedFile => ({ id, name, size, modifiedMs: 1, type: 'text/plain' });

function rig(failing: string[] = []) {
  const released: number[] = [];
  const added: string[] = [];
  const told: string[] = [];
  const files = {
    read: async (file: DroppedFile) => {
      released.push(file.id);
      if (failing.includes(file.name)) throw new Error('The dropped file changed while Quillon read it. Drop it again.');
      return new File(['x'.repeat(file.size)], file.name);
    },
    release: (file: DroppedFile) => released.push(file.id),
  };
  return { files, released, added, told, add: (file: File) => added.push(file.name), tell: (sentence: string) => told.push(sentence) };
}

test.each([
  {
    what: 'files are added in the order dropped',
    files: [held(1, 'a.txt'), held(2, 'b.txt')],
    refused: [],
    added: ['a.txt', 'b.txt'],
    told: [],
  },
  {
    what: 'a folder among files is refused and the files are added',
    files: [held(1, 'a.txt')],
    refused: [{ name: 'Photos', why: 'folder' as const }],
    added: ['a.txt'],
    told: ['A folder can’t be added this way. Open it and drop the files inside.'],
  },
  {
    what: 'paths the desktop could not read are named',
    files: [],
    refused: [{ name: 'gone.txt', why: 'unreadable' as const }],
    added: [],
    told: ['Quillon couldn’t read gone.txt, so it wasn’t added.'],
  },
  {
    what: 'a file that fails while read counts with the unreadable ones',
    files: [held(1, 'changed.txt'), held(2, 'b.txt')],
    refused: [{ name: 'gone.txt', why: 'unreadable' as const }],
    added: ['b.txt'],
    told: ['Quillon couldn’t read 2 of the dropped files, so they weren’t added.'],
  },
  {
    what: 'a file over the limit is let go unread',
    files: [held(1, 'film.mkv', DROPPED_FILE_LIMIT + 1), held(2, 'b.txt')],
    refused: [],
    added: ['b.txt'],
    told: ['film.mkv is over 256 MB, too large to drop in. Choose it in Add instead.'],
  },
])('$what', async ({ files: dropped, refused, added, told }) => {
  const run = rig(['changed.txt']);
  await takeDropped({ files: dropped, refused, x: 0, y: 0 }, run.files, run.add, run.tell);
  expect(run.added).toEqual(added);
  expect(run.told).toEqual(told);
  // Every held file is let go once, read or not.
  expect(run.released.sort()).toEqual(dropped.map((file) => file.id).sort());
});

test('a drop the page does not take lets every file go unread', () => {
  const run = rig();
  releaseDropped({ files: [held(1, 'a.txt'), held(2, 'b.txt')], refused: [], x: 0, y: 0 }, run.files);
  expect(run.released).toEqual([1, 2]);
});
