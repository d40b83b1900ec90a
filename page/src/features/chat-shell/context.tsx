// The one context through which every part of the chat-first shell reaches its state, its
// operations, the recents and the pages other parts of the app hand in.
import { createContext, useContext, type ReactNode } from 'react';
import type { Conversation } from '../../api/records';
import type { ShellState, Shell } from './model';

/** The pages of the cortel the panel shows, handed in by the shell's view table. */
export interface ChatShellPanes {
  cortel: (view: string | null, focus: string | null) => ReactNode;
  doc: (id: string) => ReactNode;
  note: (id: string) => ReactNode;
  projectPage: (id: string) => ReactNode;
  meeting: (id: string, t: string | null) => ReactNode;
  meetings: () => ReactNode;
  check: () => ReactNode;
}

export interface Recents {
  chats?: Conversation[];
  error?: unknown;
  retry: () => void;
}

export interface ShellValue {
  shell: Shell;
  state: ShellState;
  recents: Recents;
  panes: ChatShellPanes;
  surface: string;
  /** The window is too narrow for the sidebar: only the rail shows. */
  railOnly: boolean;
  /** The panel is drawn over the chat. */
  covering: boolean;
}

export const ShellContext = createContext<ShellValue | null>(null);

export function useShell(): ShellValue {
  const value = useContext(ShellContext);
  if (!value) throw new Error('A part of the chat-first shell was used outside the chat-first shell');
  return value;
}
