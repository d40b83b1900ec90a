// Renders a window's root into the page's #root element.
import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';

export function mount(root: ReactNode): void {
  const element = document.getElementById('root');
  if (!element) throw new Error('Missing #root element');
  createRoot(element).render(<StrictMode>{root}</StrictMode>);
}
