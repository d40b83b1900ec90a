// Every record the native side sends, as its own program writes it, read with the page's schema:
// a record that either side changes alone fails here.
import { describe, expect, test } from 'vitest';
import type { z } from 'zod';
import { nativeOutput } from '../../tests/unit/native-build';
import {
  Attached, CaptureMessage, Chunk, CodexSessions, DesktopSettings, FileEvent, FileInfo, FilesDropped, Found, HookPlan, LeftOutList,
  Listed, OpenMeeting, PauseAsk, PipSide, ReaderError, ReaderStatus, ReadyUpdate, RecordingState, RulesFile,
  SessionMark, SessionProject, Spooled, Started, Status, TalkKeyState, ToolPlan, ToolResult, ToolStatus, UndoResult, UpdateState,
  WindowOffer,
} from './records';

const schemas: Record<string, z.ZodType> = {
  Attached, CaptureMessage, Chunk, CodexSessions, DesktopSettings, FileEvent, FileInfo, FilesDropped, Found, HookPlan, LeftOutList,
  Listed, OpenMeeting, PauseAsk, PipSide, ReaderError, ReaderStatus, ReadyUpdate, RecordingState, RulesFile,
  SessionMark, SessionProject, Spooled, Started, Status, TalkKeyState, ToolPlan, ToolResult, ToolStatus, UndoResult, UpdateState,
  WindowOffer,
};

describe('the records the native side sends', () => {
  const samples = nativeOutput('records.json') as Record<string, unknown[]>;

  test('the page has a schema for every record that has a native sample, and a sample for every schema', () => {
    expect(Object.keys(samples).sort()).toEqual(Object.keys(schemas).sort());
  });

  test.each(Object.keys(schemas))('every sample of %s reads back unchanged', (name) => {
    const schema = schemas[name]!;
    expect(samples[name]?.length).toBeGreaterThan(0);
    for (const sample of samples[name] ?? []) {
      const read = schema.safeParse(sample);
      expect(read.error?.issues ?? [], JSON.stringify(sample)).toEqual([]);
      // A key the page's schema does not name is dropped when read: the sample then differs.
      expect(read.data).toEqual(sample);
    }
  });
});
