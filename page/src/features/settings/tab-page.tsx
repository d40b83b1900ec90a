// The frame of one settings tab: its heading, an optional lead line and its sections.
import type { ReactNode } from 'react';

export function TabPage({ title, lead, children }: { title: string; lead?: ReactNode; children?: ReactNode }) {
  return (
    <section className="settings-tab" data-view={title}>
      <h2 className="settings-tab-title">{title}</h2>
      {lead !== undefined && <p className="settings-tab-lead">{lead}</p>}
      {children}
    </section>
  );
}
