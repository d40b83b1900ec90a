// The main window's routes: the names the classic shell draws a view for (`View` in the table of
// features places each), and the title each gives the window.
export const knownRoutes = [
  'home', 'list', 'search', 'map', 'check', 'note', 'doc', 'meeting', 'meetings', 'project', 'settings',
] as const;

/** The label of each route that has one, for the window's title. */
export const routeTitles: Record<string, string> = {
  home: 'Home',
  list: 'List',
  map: 'Map',
  check: 'To check',
  meetings: 'Meetings',
  meeting: 'Meeting',
  note: 'Saved item',
  settings: 'Settings',
};
