// Marks of the outside apps the product names, as SVG data addresses: simple lettered badges in
// each app's colour, drawn here so the page carries no one else's artwork.

function badge(background: string, text: string, foreground = '#fff', border?: string): string {
  const edge = border ? ` stroke="${border}" stroke-width="1"` : '';
  const size = text.length > 1 ? 10 : 13;
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">` +
    `<rect x="0.5" y="0.5" width="23" height="23" rx="6" fill="${background}"${edge}/>` +
    `<text x="12" y="12" dy="0.36em" text-anchor="middle" font-family="Arial, Liberation Sans, sans-serif" ` +
    `font-size="${size}" font-weight="700" fill="${foreground}">${text}</text></svg>`;
  return `data:image/svg+xml,${encodeURIComponent(svg)}`;
}

export const appMarks: Record<string, string> = {
  cc: badge('#c96442', 'CC'),
  claude: badge('#d97757', 'C'),
  gpt: badge('#10a37f', 'G'),
  cursor: badge('#17181c', 'Cu'),
  vscode: badge('#1f7ad1', 'VS'),
  codex: badge('#2b2b2b', 'Cx'),
  gemini: badge('#4f7cf0', 'Ge'),
  notion: badge('#ffffff', 'N', '#17181c', '#c9c9c9'),
  drive: badge('#1f9d55', 'D'),
  jira: badge('#1f5fd0', 'J'),
  gmail: badge('#d9453a', 'M'),
  slack: badge('#4a154b', '#'),
  github: badge('#24292f', 'GH'),
  obsidian: badge('#7250d8', 'Ob'),
  whatsapp: badge('#25b35f', 'W'),
  calendar: badge('#2a6fdb', '31'),
  meet: badge('#0f8a7e', 'Me'),
  zoom: badge('#2d7ff0', 'Z'),
  teams: badge('#5059c9', 'T'),
  outlook: badge('#0f6cbd', 'O'),
  onedrive: badge('#0a5fb0', 'OD'),
  sharepoint: badge('#0b7a7e', 'S'),
  linear: badge('#5e6ad2', 'L'),
  figma: badge('#9a55f5', 'F'),
};
