// Every app the service names (the `app` of sources, citations, connectors, activity): how the
// page names and draws it. An app the page does not know is drawn as "file".

export type AppKind = 'ai' | 'connector' | 'self';

export interface CatalogueApp {
  name: string;
  kind: AppKind;
  /** One to three letters, drawn as the app's icon. */
  mark: string;
  colour: string;
  /** What the product reads from a connected app. */
  reads?: string;
}

function app(name: string, kind: AppKind, mark: string, colour: string, reads?: string): CatalogueApp {
  return Object.freeze(reads === undefined ? { name, kind, mark, colour } : { name, kind, mark, colour, reads });
}

export const appCatalogue: Readonly<Record<string, CatalogueApp>> = Object.freeze({
  cc: app('Claude Code', 'ai', 'CC', '#2b2b2f'),
  claude: app('Claude', 'ai', 'Cl', '#c96f4f'),
  gpt: app('ChatGPT', 'ai', 'G', '#10a37f'),
  cursor: app('Cursor', 'ai', 'Cu', '#55555c'),
  vscode: app('VS Code', 'ai', 'VS', '#007acc'),
  codex: app('Codex', 'ai', 'Cx', '#1e1e22'),
  gemini: app('Gemini CLI', 'ai', 'Ge', '#2f6fdb'),
  notion: app('Notion', 'connector', 'N', '#2f2f2f', 'Reads the pages you shared with Quillon, the 25 edited most recently.'),
  drive: app('Google Drive', 'connector', 'D', '#1f9d55', 'Reads Docs, Sheets, Slides, PDF, Word, Excel, PowerPoint and text files, the 25 changed most recently.'),
  jira: app('Jira', 'connector', 'J', '#2684ff', 'Reads the 25 issues updated most recently on your first Jira site.'),
  gmail: app('Gmail', 'connector', 'M', '#d93025', 'Reads only mail you label Cortel. Add the label in Gmail.'),
  slack: app('Slack', 'connector', 'S', '#c8314a', 'Reads the latest 15 messages in up to 10 channels you’re in.'),
  github: app('GitHub', 'connector', 'GH', '#24292f', 'Reads issues and pull requests in your 5 most recently updated repositories.'),
  obsidian: app('Obsidian', 'connector', 'O', '#5b5b63'),
  calendar: app('Google Calendar', 'connector', 'Ca', '#3186ff'),
  whatsapp: app('WhatsApp', 'connector', 'Wa', '#25d366'),
  meet: app('Google Meet', 'connector', 'Me', '#00832d'),
  zoom: app('Zoom', 'connector', 'Z', '#0b5cff'),
  teams: app('Microsoft Teams', 'connector', 'T', '#5b5fc7', 'Reads the latest 10 messages in each of your 10 newest chats, and in up to 3 channels of each of 5 teams you’re in.'),
  outlook: app('Outlook', 'connector', 'Ou', '#0f6cbd', 'Reads your 15 newest inbox emails and up to 10 calendar events from the last 2 weeks and the next week.'),
  onedrive: app('OneDrive', 'connector', 'Od', '#0364b8', 'Reads PDF, Word, Excel, PowerPoint and text files in your OneDrive, the 25 changed most recently, picked from the first 1,000 items OneDrive lists.'),
  sharepoint: app('SharePoint', 'connector', 'Sp', '#038387', 'Reads PDF, Word, Excel, PowerPoint and text files in the document libraries of the main site and the sites you follow, the 25 changed most recently, picked from the first 1,000 items each library lists.'),
  linear: app('Linear', 'connector', 'L', '#5e6ad2'),
  figma: app('Figma', 'connector', 'F', '#a259ff'),
  rec: app('Recording', 'self', 'Rec', '#d63b2c'),
  app: app('Quillon app', 'self', 'QV', '#e8642c'),
  file: app('Your files', 'self', 'F', '#6b6b73'),
  web: app('Web page', 'self', 'W', '#3a78d8'),
  extension: app('Browser', 'self', 'Br', '#2f7fb8'),
  window: app('A window on this computer', 'self', 'Wi', '#5d6670'),
  import: app('Imports', 'self', 'Im', '#6b6b73'),
});

const FALLBACK = 'file';

/** The id an app is drawn under: its own when the catalogue has it, else "file". */
export function appId(id: string): string {
  return Object.hasOwn(appCatalogue, id) ? id : FALLBACK;
}

/** The catalogue's entry for an app, "file" for one it does not know. */
export function appOf(id: string): CatalogueApp {
  return appCatalogue[appId(id)] as CatalogueApp;
}

/** Added to a failed connection of SharePoint or Teams. */
export const WORK_ACCOUNT_NEEDED = 'SharePoint and Teams need a work or school Microsoft account.';

export interface OwnSourceKind {
  name: string;
  reads: string;
}

/** The product's own kinds of source. */
export const ownSourceKinds: Readonly<Record<'file' | 'web' | 'export' | 'import' | 'rec', OwnSourceKind>> =
  Object.freeze({
    file: { name: 'Uploaded files', reads: 'Files you add: PDF, Word, Excel, PowerPoint, text and images.' },
    web: { name: 'Links', reads: 'Web pages you paste a link to.' },
    export: { name: 'Chat exports', reads: 'ChatGPT and Claude exports you upload, chat by chat.' },
    import: { name: 'Imports', reads: 'Bookmarks files and Obsidian or Notion exports you upload.' },
    rec: { name: 'Recordings', reads: 'Meetings you record, with no bot joining the call.' },
  });
