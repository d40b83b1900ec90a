// Opening, playing and downloading a stored original file (a document's, a meeting's audio)
// through a five-minute link, and opening a document's own address. Only web addresses ever leave the page: whatever else a record holds
// (a local program's scheme, a file path, script) is not followed.
import type { ApiClient } from '../api/client';
import { webLink } from '../kit/links';
import { toast } from '../kit/toast';

const CANT_OPEN = 'This file can’t be opened right now. Try again in a moment.';

/** A five-minute web address of a stored file; fails for anything else. */
export async function signedLink(client: ApiClient, objectId: string, disposition: 'inline' | 'attachment'): Promise<string> {
  const { url } = await client.call('linkOriginal', { params: { id: objectId }, body: { disposition } });
  const link = webLink(url);
  if (!link) throw new Error('The file link is not a web address');
  return link;
}

/** Opens a web address in a new browser window, cut off from the page. */
export function openInBrowser(address: string | null): void {
  const link = webLink(address);
  if (link) window.open(link, '_blank', 'noopener,noreferrer');
}

/** Opens the file in a new browser window once its link is there. The desktop window hands every
 * new window to the browser, so no blank window is opened ahead of the link. */
export async function openOriginal(client: ApiClient, objectId: string): Promise<void> {
  try {
    openInBrowser(await signedLink(client, objectId, 'inline'));
  } catch (error) {
    console.error('Quillon could not open an original file', error);
    toast.error(CANT_OPEN);
  }
}

/** Sends the page itself to the download link; the window hands it to the browser. */
export async function downloadOriginal(client: ApiClient, objectId: string): Promise<void> {
  try {
    window.location.assign(await signedLink(client, objectId, 'attachment'));
  } catch (error) {
    console.error('Quillon could not download an original file', error);
    toast.error(CANT_OPEN);
  }
}
