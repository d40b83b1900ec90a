// The quick bar figure's mood, from what the quick bar is doing.
import type { VoicePhase } from '../../domain/ask-box/voice';
import type { ChatEntry } from '../../domain/chat-rows/chat-entry';

export type PipMood = 'oops' | 'listen' | 'think' | 'save' | 'idle' | 'wave' | 'rest';

export interface MoodState {
  open: boolean;
  voice: VoicePhase;
  voiceError: boolean;
  asking: boolean;
  last: ChatEntry | undefined;
  /** The signed-in view appeared before the bubble ever waved. */
  firstTime: boolean;
}

export function pipMood(state: MoodState): PipMood {
  const saved = state.last?.k === 'saved';
  if (!state.open) return saved ? 'save' : state.firstTime ? 'wave' : 'rest';
  if (state.voiceError || (state.last?.k === 'a' && state.last.failed !== undefined)) return 'oops';
  if (state.voice === 'starting' || state.voice === 'listening') return 'listen';
  if (state.voice === 'reading' || state.asking) return 'think';
  return saved ? 'save' : 'idle';
}

/** Moods in which the figure wears its ring. */
export function awake(mood: PipMood): boolean {
  return mood === 'listen' || mood === 'think' || mood === 'save' || mood === 'oops';
}
