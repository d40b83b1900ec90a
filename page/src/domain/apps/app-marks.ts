import { appCatalogue } from '../../api/catalogue';

// The marks of the outside apps the product names, as SVG data addresses: each app's letters on
// its colour, from the app catalogue, so the page carries no one else's artwork.

export const brandedApps = [
  'cc', 'claude', 'gpt', 'cursor', 'vscode', 'codex', 'gemini', 'notion', 'drive', 'jira', 'gmail', 'slack',
  'github', 'obsidian', 'whatsapp', 'calendar', 'meet', 'zoom', 'teams', 'outlook', 'onedrive', 'sharepoint',
  'linear', 'figma',
] as const;

function badge(colour: string, letters: string): string {
  const size = letters.length > 1 ? 10 : 13;
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">` +
    `<rect width="24" height="24" rx="6" fill="${colour}"/>` +
    `<text x="12" y="12" dy="0.36em" text-anchor="middle" font-family="Arial, Liberation Sans, sans-serif" ` +
    `font-size="${size}" font-weight="700" fill="#fff">${letters}</text></svg>`;
  return `data:image/svg+xml,${encodeURIComponent(svg)}`;
}

export const appMarks: Readonly<Record<string, string>> = Object.fromEntries(
  brandedApps.map((id) => {
    const app = appCatalogue[id]!;
    return [id, badge(app.colour, app.mark)];
  }),
);
