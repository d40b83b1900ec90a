// Every route the loopback service answers gives an answer that passes the page's own shape for
// it: one walk through the routes in an order that makes each one's inputs exist.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { AskEvent } from '../../src/api/records';
import { type RouteName, routes } from '../../src/api/routes';
import { SAMPLE_CORTELS } from '../../../tests/fake-service/fixtures';
import { handlers } from '../../../tests/fake-service/handlers/index';
import { type FakeService, startFakeService } from '../../../tests/fake-service/service';
import { type Request, eventsOf, handOffCode, inspectJson, proofPair, send, steer } from './talk';

let service: FakeService;
beforeAll(async () => {
  service = await startFakeService({ log: () => {} });
  await inspectJson(service.apiUrl, 'settings', {
    method: 'PATCH',
    body: JSON.stringify({ partSize: 4, transcribeMs: 10 }),
  });
});
afterAll(() => service.close());

/** What earlier answers handed out, for the requests after them. */
interface Seen {
  token: string;
  json: Record<string, any>;
  sourceId: string;
  uploadId: string;
  partUrls: { n: number; url: string }[];
  etags: { n: number; etag: string }[];
  jobId: string;
  recordingId: string;
  code: string;
  verifier: string;
  reviewId: string;
  reviewItem: Record<string, unknown>;
  groupId: string;
  memoryId: string;
  memorySourceId: string;
  projectId: string;
  areaId: string;
  ingestId: string;
  importJobId: string;
  memberId: string;
  inviteId: string;
  sharedAreaId: string;
  madeCortelId: string;
  sectionId: string;
  skillId: string;
  routineId: string;
  exportId: string;
  confirm: string;
  browserId: string;
  connection: { id: string; area: string };
  onboardingId: string;
  linksJobId: string;
}

type Step = [RouteName, (seen: Seen) => Request | Promise<Request>, ((seen: Seen) => void | Promise<void>)?];

const CAPTURE_FILE = '00000000-0000-4000-8000-000000000901';
const COMPUTER = '00000000-0000-4000-8000-000000000960';
const CHAT = '00000000-0000-4000-8000-000000000911';

const signedIn = (seen: Seen, request: Request = {}): Request => ({ ...request, token: seen.token });

async function handedOff(): Promise<Request> {
  const { verifier, challenge } = proofPair();
  return { body: { code: await handOffCode(service.apiUrl, challenge), codeVerifier: verifier } };
}

/** Puts one more item in To check, as a copy of the first one under `id`, and asks about it. */
async function waiting(seen: Seen, id: string, body?: unknown): Promise<Request> {
  const session = await (await send(service.apiUrl, 'getSession', signedIn(seen))).json();
  await fetch(`${service.apiUrl}/__fake/content`, {
    method: 'POST',
    body: JSON.stringify({ cortel: session.cortel.id, set: { review: [{ ...seen.reviewItem, id }] } }),
  });
  return signedIn(seen, { params: { id }, ...(body === undefined ? {} : { body }) });
}

const steps: Step[] = [
  ['health', () => ({})],
  ['authOptions', () => ({})],
  ['signUp', () => ({ body: { name: 'Ada Byrne', email: 'ada@example.com', via: 'email' } })],
  ['signIn', () => ({ body: { email: 'maya@example.com' } })],
  ['sendSignInCode', () => ({ body: { email: 'tomas@example.com' } })],
  ['devOutbox', () => ({}), (seen) => {
    seen.code = /(\d{6})/.exec(seen.json.emails.at(-1).body)?.[1] ?? '';
  }],
  ['verifySignInCode', (seen) => ({ body: { email: 'tomas@example.com', code: seen.code } })],
  ['desktopToken', handedOff],
  ['extensionToken', handedOff],
  ['getSession', signedIn],
  ['switchCortel', (seen) => signedIn(seen, { body: { cortelId: SAMPLE_CORTELS.company } })],
  ['listMembers', signedIn, (seen) => {
    seen.memberId = seen.json.members.find((member: { role: string }) => member.role === 'member').id;
  }],
  ['updateMember', (seen) => signedIn(seen, { params: { id: seen.memberId }, body: { role: 'admin' } })],
  ['inviteMember', (seen) => signedIn(seen, { body: { email: 'new@example.com', role: 'member' } })],
  ['listInvites', signedIn, (seen) => {
    seen.inviteId = seen.json.invites[0].id;
  }],
  ['revokeInvite', (seen) => signedIn(seen, { params: { id: seen.inviteId } })],
  ['createArea', (seen) => signedIn(seen, { body: { name: 'Team space', visibility: 'shared' } }), (seen) => {
    seen.sharedAreaId = seen.json.area.id;
  }],
  ['updateArea', (seen) => signedIn(seen, { params: { id: seen.sharedAreaId }, body: { name: 'Studio space' } })],
  ['getAreaAccess', (seen) => signedIn(seen, { params: { id: seen.sharedAreaId } })],
  ['setAreaAccess', (seen) => signedIn(seen, {
    params: { id: seen.sharedAreaId },
    body: { grants: [{ principal: 'user', principalId: seen.memberId, access: 'r', autoKeep: false }] },
  })],
  ['getSignIn', signedIn],
  ['updateSignIn', (seen) => signedIn(seen, { body: { saml: true } })],
  ['getChangeHistory', signedIn],
  ['removeMember', (seen) => signedIn(seen, { params: { id: seen.memberId } })],
  ['getPlan', signedIn],
  ['startCheckout', (seen) => signedIn(seen, { body: { item: 'team' } })],
  ['listEarlyAccess', async (seen) => {
    await inspectJson(service.apiUrl, 'early-access', { method: 'POST', body: JSON.stringify({ count: 3, admins: ['maya@example.com'] }) });
    return signedIn(seen, { query: { status: 'pending', limit: 50, offset: 0 } });
  }],
  ['approveEarlyAccess', (seen) => signedIn(seen, { body: { email: 'person1@example.org' } })],
  ['resendEarlyAccessInvite', (seen) => signedIn(seen, { body: { email: 'person1@example.org' } })],
  ['leaveCortel', signedIn],
  ['createCortel', (seen) => signedIn(seen, { body: { kind: 'company', region: 'eu', name: 'Harbour Lab' } }), (seen) => {
    seen.madeCortelId = seen.json.cortel.id;
  }],
  ['finishOnboarding', signedIn],
  // A new cortel starts empty: the walk reads the sample cortel's things, and deletes the new one last.
  ['switchCortel', (seen) => signedIn(seen, { body: { cortelId: SAMPLE_CORTELS.personal } })],
  ['onboardingRegions', signedIn],
  ['getToday', signedIn],
  ['listReview', signedIn, (seen) => {
    seen.reviewId = seen.json.items[0].id;
    seen.reviewItem = seen.json.items[0];
    seen.groupId = seen.json.groups[0].id;
  }],
  ['listAreas', signedIn, (seen) => {
    seen.areaId = seen.json.areas.at(-1).id;
  }],
  ['listProjects', signedIn, (seen) => {
    seen.projectId = seen.json.projects[0].id;
  }],
  ['listMemories', (seen) => signedIn(seen, { query: { kind: 'decision' } }), (seen) => {
    seen.memoryId = seen.json.memories[0].id;
    seen.memorySourceId = seen.json.memories[0].source.id;
  }],
  ['getMemory', (seen) => signedIn(seen, { params: { id: seen.memoryId } })],
  ['getDocument', (seen) => signedIn(seen, { params: { id: seen.memorySourceId } })],
  ['getProject', (seen) => signedIn(seen, { params: { id: seen.projectId } })],
  ['linkOriginal', async (seen) => {
    const session = await (await send(service.apiUrl, 'getSession', signedIn(seen))).json();
    const original = await inspectJson<{ objectId: string }>(service.apiUrl, 'files', {
      method: 'POST',
      body: JSON.stringify({ name: 'a.pdf', contentType: 'application/pdf', base64: 'JVBE' }),
    });
    await fetch(`${service.apiUrl}/__fake/content`, {
      method: 'POST',
      body: JSON.stringify({ cortel: session.cortel.id, set: { originals: { [seen.memorySourceId]: original } } }),
    });
    return signedIn(seen, { params: { id: original.objectId }, body: { disposition: 'attachment' } });
  }, async (seen) => {
    // The link is storage's download of the file itself.
    const file = await fetch(seen.json.url);
    expect(file.status).toBe(200);
    expect(file.headers.get('content-disposition')).toBe("attachment; filename*=UTF-8''a.pdf");
    expect(await file.text()).toBe('%PD');
  }],
  ['moveMemoryArea', (seen) => signedIn(seen, { params: { id: seen.memoryId }, body: { areaId: seen.areaId, withSource: true } })],
  ['moveSourceArea', (seen) => signedIn(seen, { params: { id: seen.memorySourceId }, body: { areaId: seen.areaId } })],
  ['keepReview', (seen) => signedIn(seen, { params: { id: seen.reviewId } })],
  ['keepAllReview', (seen) => signedIn(seen, { params: { id: seen.groupId }, body: {} })],
  ['fixReview', (seen) => waiting(seen, '00000000-0000-4000-8000-000000000801', { text: 'Fixed wording.' })],
  ['removeReview', (seen) => waiting(seen, '00000000-0000-4000-8000-000000000802')],
  ['resolveConflict', (seen) => waiting(seen, '00000000-0000-4000-8000-000000000803', { keep: 'both' })],
  ['listConnectors', signedIn],
  ['listConnections', signedIn, (seen) => {
    const [first] = seen.json.connections;
    seen.connection = { id: first.id, area: first.areas[0].area.id };
  }],
  ['getDeveloper', signedIn],
  ['checkConnection', (seen) => signedIn(seen, { body: { app: 'cc' } })],
  ['updateConnection', (seen) => signedIn(seen, { params: { id: seen.connection.id }, body: { areas: { [seen.connection.area]: 'r' }, sendAllToReview: true } })],
  ['revokeConnection', (seen) => signedIn(seen, { params: { id: seen.connection.id } })],
  ['setOnboardingTools', (seen) => signedIn(seen, { body: { aiTools: ['claude'], apps: ['drive'], other: '', writesCode: false } })],
  ['draftBook', (seen) => signedIn(seen, { body: { whatYouDo: 'I keep books.', workingOn: 'A forecast', howAiHelps: '' } })],
  ['startConnectorSession', (seen) => signedIn(seen, { params: { id: 'gmail' } }), async (seen) => {
    // The stand-in kit's two pages open for a token it handed out, and for no other.
    for (const page of ['kit', 'consent']) {
      const shown = await fetch(`${service.apiUrl}/connect/${page}?token=${seen.json.session.token}`);
      expect(await shown.text()).toContain('Gmail');
    }
    expect((await fetch(`${service.apiUrl}/connect/kit?token=made-up`)).status).toBe(404);
  }],
  ['connectConnector', (seen) => signedIn(seen, { params: { id: 'gmail' } })],
  ['connectApps', (seen) => signedIn(seen, { body: { apps: ['drive', 'gmail'] } })],
  ['syncConnector', (seen) => signedIn(seen, { params: { id: 'gmail' } })],
  ['disconnectConnector', (seen) => signedIn(seen, { params: { id: 'gmail' } })],
  ['listSources', signedIn],
  ['listSourceItems', (seen) => signedIn(seen, { params: { id: 'drive' } })],
  ['listSourceItems', (seen) => signedIn(seen, { params: { id: 'drive' }, query: { cursor: '20' } })],
  ['deleteConnectorData', (seen) => signedIn(seen, { params: { id: 'drive' } })],
  // The first run's areas take the place of the sample ones: what comes after uses the new one.
  ['setAreas', (seen) => signedIn(seen, { body: { areas: [{ slug: 'clients', name: 'Clients' }] } }), (seen) => {
    seen.areaId = seen.json.areas.at(-1).id;
  }],
  ['getGettingStarted', signedIn],
  ['dismissGettingStarted', signedIn],
  ['currentAgentOnboarding', signedIn],
  ['startAgentOnboarding', signedIn, (seen) => {
    seen.onboardingId = seen.json.session.id;
  }],
  ['saveOnboardingDraft', (seen) => signedIn(seen, { params: { id: seen.onboardingId }, body: { step: 'tool', tool: 'claude' } })],
  ['chooseOnboardingProjects', async (seen) => {
    await steer(service.apiUrl, 'onboarding', { act: 'connect' });
    await steer(service.apiUrl, 'onboarding', { act: 'propose', projects: [{ name: 'Harbour redesign' }, { name: 'Hiring' }] });
    return signedIn(seen, { params: { id: seen.onboardingId }, body: { projects: ['Harbour redesign'] } });
  }],
  ['refreshFirstAnswer', (seen) => signedIn(seen, { params: { id: seen.onboardingId } })],
  ['getAgentOnboarding', (seen) => signedIn(seen, { params: { id: seen.onboardingId }, query: { after: 1 } })],
  ['agentOnboardingEvents', async (seen) => {
    await steer(service.apiUrl, 'onboarding', { act: 'save', projects: [{ name: 'Harbour redesign' }], items: [{ text: 'Ships on Fridays.', project: 'Harbour redesign' }] });
    await steer(service.apiUrl, 'onboarding', { act: 'done' });
    return signedIn(seen, { params: { id: seen.onboardingId }, headers: { 'last-event-id': '2' } });
  }],
  ['startOnboardingLinks', (seen) => signedIn(seen, {
    body: { links: [{ kind: 'website', url: 'https://janedoe.com' }, { kind: 'linkedin', url: 'https://www.linkedin.com/in/janedoe' }] },
  }), (seen) => {
    seen.linksJobId = seen.json.jobId;
  }],
  ['getOnboardingLinks', (seen) => signedIn(seen, { params: { jobId: seen.linksJobId } })],
  ['addOnboardingLinkedInPdf', (seen) => signedIn(seen, {
    params: { jobId: seen.linksJobId },
    raw: new TextEncoder().encode('%PDF-1.4 profile'),
    headers: { 'content-type': 'application/pdf' },
  })],
  ['getOnboardingLinks', (seen) => signedIn(seen, { params: { jobId: seen.linksJobId } })],
  ['getOnboardingLinks', (seen) => signedIn(seen, { params: { jobId: seen.linksJobId } }), (seen) => {
    expect(seen.json.status).toBe('ready');
  }],
  ['keepOnboardingLinks', (seen) => signedIn(seen, {
    params: { jobId: seen.linksJobId },
    body: { keep: [seen.json.pickedUp.about[0].id], fix: [], remove: [seen.json.pickedUp.people[0].id] },
  })],
  ['readOnboardingPaste', (seen) => signedIn(seen, { body: { text: 'About me: I run a studio.\nProjects:\n- Harbour redesign: in progress' } })],
  ['trackEvent', (seen) => signedIn(seen, { body: { name: 'onboarding_links_entered', props: { kinds: 'website,linkedin', count: 2, pdf: true } } })],
  ['getSessionCapture', signedIn],
  ['setSessionCapture', (seen) => signedIn(seen, { body: { on: true } })],
  ['listConversations', (seen) => signedIn(seen, { query: { limit: 20 } })],
  ['saveNote', (seen) => signedIn(seen, { body: { text: 'Lunch moves to noon.', kind: 'fact' } })],
  ['saveWindow', (seen) => signedIn(seen, { body: { app: 'Firefox', title: 'Plan', url: 'https://example.com/plan', text: 'Lunch moves to noon.\nBring the forecast.' } })],
  ['getCapture', signedIn],
  ['registerCaptureSource', (seen) => signedIn(seen, { body: { kind: 'claude_code', key: 'claude_code', label: 'Claude Code' } }), (seen) => {
    seen.sourceId = seen.json.source.id;
  }],
  ['setCaptureSource', (seen) => signedIn(seen, { params: { id: seen.sourceId }, body: { state: 'on' } })],
  ['agreeDesktopSetup', (seen) => signedIn(seen, { body: { sources: [seen.sourceId] } })],
  ['mintDesktopToolKey', (seen) => signedIn(seen, {
    params: { tool: 'claude_code' }, body: { computer: { id: COMPUTER, name: 'Maya’s laptop' } },
  }), (seen) => {
    // The address a desktop build accepts: https on the AI tools' host.
    expect(new URL(seen.json.mcpUrl).protocol).toBe('https:');
  }],
  ['revokeDesktopToolKey', (seen) => signedIn(seen, { params: { tool: 'claude_code' }, query: { computer: COMPUTER } }), (seen) => {
    expect(seen.json.revoked).toBe(true);
  }],
  ['draftDesktopAboutYou', (seen) => signedIn(seen, {
    body: { projects: [{ name: 'quillon', sessionTitles: ['Fix the build'] }], typedLines: ['make it build'], rulesFiles: [] },
  })],
  ['pauseCapture', (seen) => signedIn(seen, { body: { minutes: 15 } })],
  ['resumeCapture', signedIn],
  ['getActivity', signedIn],
  ['getBook', signedIn, (seen) => {
    seen.sectionId = seen.json.sections[0].id;
  }],
  ['updateBookSection', (seen) => signedIn(seen, { params: { id: seen.sectionId }, body: { body: 'I plan on Mondays [1].' } })],
  ['listSkills', signedIn],
  ['createSkill', (seen) => signedIn(seen, {
    body: { name: 'Weekly update', areaId: seen.areaId, description: 'When I ask for my weekly update', body: 'Done, next, stuck.' },
  }), (seen) => {
    seen.skillId = seen.json.skill.id;
  }],
  ['deleteSkill', (seen) => signedIn(seen, { params: { id: seen.skillId } })],
  ['listRoutines', signedIn, (seen) => {
    seen.routineId = seen.json.routines[0].id;
  }],
  ['updateRoutine', (seen) => signedIn(seen, { params: { id: seen.routineId }, body: { enabled: false } })],
  ['createProject', (seen) => signedIn(seen, { body: { areaId: seen.areaId, name: 'Autumn launch' } })],
  ['startExport', (seen) => signedIn(seen, { body: { scope: 'area', areaId: seen.areaId } }), (seen) => {
    seen.exportId = seen.json.id;
  }],
  ['getExport', (seen) => signedIn(seen, { params: { id: seen.exportId } })],
  ['previewDelete', (seen) => signedIn(seen, { body: { window: 'hour' } }), (seen) => {
    seen.confirm = seen.json.confirm;
  }],
  ['deleteWindow', (seen) => signedIn(seen, { body: { window: 'hour', confirm: seen.confirm } })],
  ['listBrowsers', signedIn, (seen) => {
    seen.browserId = seen.json.browsers[0].id;
  }],
  ['signOutBrowser', (seen) => signedIn(seen, { params: { id: seen.browserId } })],
  ['getDesktopReadingInstructions', signedIn],
  ['captureSession', (seen) => signedIn(seen, {
    body: {
      app: 'claude_code', sessionRef: 's-1', title: 'Fix the build', endedAt: '2026-03-01T10:00:00.000Z',
      transcript: [{ role: 'user', text: 'Fix the build', at: '2026-03-01T09:59:00.000Z' }],
    },
  })],
  ['saveSessionItems', (seen) => signedIn(seen, {
    body: {
      app: 'codex', sourceId: CAPTURE_FILE, computerId: 'computer-1',
      session: { ref: 's-2', title: 'Tidy', startedAt: null, endedAt: '2026-03-01T10:00:00.000Z', turns: { from: 0, to: 2 } },
      project: null, stated: [], guessed: [],
    },
  })],
  ['uploadSource', (seen) => signedIn(seen, {
    body: { fileName: 'a.md', mimeType: 'text/markdown', contentBase64: 'IyBB', captureFile: CAPTURE_FILE },
  })],
  ['captureFilesRenamed', (seen) => signedIn(seen, { body: { files: [{ file: CAPTURE_FILE, name: 'b.md' }] } })],
  ['captureFilesRemoved', (seen) => signedIn(seen, { body: { files: [CAPTURE_FILE, '00000000-0000-4000-8000-000000000902'] } })],
  ['getMap', (seen) => signedIn(seen, { query: { view: 'sphere' } })],
  ['forgetCaptureSource', (seen) => signedIn(seen, { params: { id: seen.sourceId } })],
  ['ask', (seen) => signedIn(seen, { body: { question: 'When does the list freeze?' } })],
  ['askHistory', signedIn],
  ['ask', (seen) => signedIn(seen, { body: { question: 'What is next?', startConversation: { id: CHAT, projectId: null } } })],
  ['getConversation', (seen) => signedIn(seen, { params: { id: CHAT } })],
  ['renameConversation', (seen) => signedIn(seen, { params: { id: CHAT }, body: { title: 'Next steps' } })],
  ['deleteConversation', (seen) => signedIn(seen, { params: { id: CHAT } })],
  ['deleteAllConversations', signedIn],
  ['updateProjectSettings', (seen) => signedIn(seen, { params: { id: seen.projectId }, body: { markKind: 'icon', markIcon: 'book', uses: 'everything' } })],
  ['transcribeVoice', (seen) => signedIn(seen, { body: { fileName: 'v.webm', mimeType: 'audio/webm', contentBase64: 'AAAA' } })],
  ['createUpload', (seen) => signedIn(seen, { body: { kind: 'file', fileName: 'a.txt', contentType: 'text/plain', bytes: 10 } }), async (seen) => {
    seen.uploadId = seen.json.uploadId;
    seen.partUrls = seen.json.parts;
  }],
  ['uploadParts', (seen) => signedIn(seen, { params: { id: seen.uploadId }, body: { parts: [3] } }), async (seen) => {
    const urls = [...seen.partUrls, ...seen.json.parts];
    const bytes = ['0123', '4567', '89'];
    seen.etags = [];
    for (const { n, url } of urls) {
      const stored = await fetch(url, { method: 'PUT', body: bytes[n - 1] });
      seen.etags.push({ n, etag: stored.headers.get('etag') ?? '' });
    }
  }],
  ['completeUpload', (seen) => signedIn(seen, { params: { id: seen.uploadId }, body: { parts: seen.etags } }), (seen) => {
    seen.jobId = seen.json.id;
  }],
  ['getJob', (seen) => signedIn(seen, { params: { id: seen.jobId } })],
  ['addLink', (seen) => signedIn(seen, { body: { url: 'https://example.com/plan' } }), (seen) => {
    seen.ingestId = seen.json.id;
  }],
  ['getIngestJob', (seen) => signedIn(seen, { params: { id: seen.ingestId } })],
  ['createUpload', (seen) => signedIn(seen, { body: { kind: 'bookmarks', fileName: 'b.html', contentType: 'text/html', bytes: 3 } }), async (seen) => {
    seen.uploadId = seen.json.uploadId;
    await fetch(seen.json.url, { method: 'PUT', body: '<a>' });
  }],
  ['completeUpload', (seen) => signedIn(seen, { params: { id: seen.uploadId }, body: {} }), (seen) => {
    seen.importJobId = seen.json.id;
  }],
  ['readImportPages', (seen) => signedIn(seen, { params: { id: seen.importJobId }, body: { folders: ['Recipes'] } })],
  ['voiceTicket', async (seen) => {
    await inspectJson(service.apiUrl, 'settings', { method: 'PATCH', body: JSON.stringify({ flags: { live_dictation: true } }) });
    return signedIn(seen);
  }],
  ['readAloudTicket', async (seen) => {
    await inspectJson(service.apiUrl, 'read-aloud', { method: 'POST', body: JSON.stringify({ audioBase64: 'SUQz' }) });
    return signedIn(seen, { body: { askId: '00000000-0000-4000-8000-000000000950' } });
  }],
  ['startRecording', (seen) => signedIn(seen, { body: { surface: 'desktop', consent: true, noticeSent: false } }), (seen) => {
    seen.recordingId = seen.json.recording.id;
  }],
  ['uploadRecordingChunk', (seen) => signedIn(seen, {
    params: { id: seen.recordingId, seq: 0 },
    raw: new Uint8Array([0xff, 0xf1, 0x50, 0x80]),
    headers: { 'content-type': 'audio/aac' },
  })],
  ['recordingLiveTicket', async (seen) => {
    await inspectJson(service.apiUrl, 'settings', { method: 'PATCH', body: JSON.stringify({ flags: { live_meeting_transcript: true } }) });
    return signedIn(seen, { params: { id: seen.recordingId }, body: { first: true } });
  }],
  ['recordingLive', (seen) => signedIn(seen, { params: { id: seen.recordingId } })],
  ['recordingRelated', (seen) => signedIn(seen, { params: { id: seen.recordingId } })],
  ['listSourceItems', (seen) => signedIn(seen, { params: { id: 'rec' } })],
  ['getRecording', (seen) => signedIn(seen, { params: { id: seen.recordingId } })],
  ['recordingChunks', (seen) => signedIn(seen, { params: { id: seen.recordingId } })],
  ['stopRecording', (seen) => signedIn(seen, { params: { id: seen.recordingId } })],
  ['recordingEvents', (seen) => signedIn(seen, { params: { id: seen.recordingId } })],
  ['getRecordingNote', (seen) => signedIn(seen, { params: { id: seen.recordingId } })],
  ['getMeeting', (seen) => signedIn(seen, { params: { id: seen.recordingId } })],
  ['deleteMemory', (seen) => signedIn(seen, { params: { id: seen.memoryId } })],
  ['saveDesktopAboutYou', (seen) => signedIn(seen, {
    body: { whatYouDo: 'I write software.', workingOn: 'Quillon.', howAiHelps: 'Answer in bullet points.' },
  })],
  ['deleteArea', (seen) => signedIn(seen, { params: { id: seen.areaId } })],
  ['switchCortel', (seen) => signedIn(seen, { body: { cortelId: seen.madeCortelId } })],
  ['deleteCortel', (seen) => signedIn(seen, { body: { confirm: 'Harbour Lab' } })],
  ['signOutEverywhere', signedIn],
  ['signIn', () => ({ body: { email: 'maya@example.com' } })],
  ['signOut', signedIn],
];

test('every route the service answers passes the page’s shape for it', async () => {
  const seen = { token: '' } as Seen;
  const walked = new Set<RouteName>();
  for (const [name, build, after] of steps) {
    const answer = await send(service.apiUrl, name, await build(seen));
    const text = await answer.text();
    expect(answer.status, `${name}: ${text}`).toBe(200);
    const route = routes[name];
    if ('stream' in route) {
      const shape = name === 'ask' ? AskEvent : route.response;
      const events = eventsOf(text);
      expect(events.length, name).toBeGreaterThan(0);
      for (const data of events) expect(shape.safeParse(JSON.parse(data)).success, `${name}: ${data}`).toBe(true);
    } else {
      seen.json = JSON.parse(text);
      const checked = route.response.safeParse(seen.json);
      expect(checked.success, `${name}: ${checked.error?.message}`).toBe(true);
    }
    const token = answer.headers.get('x-session-token');
    if (token) seen.token = token;
    await after?.(seen);
    walked.add(name);
  }
  expect([...walked].sort()).toEqual(Object.keys(handlers).sort());
  expect(service.world.faults).toEqual([]);
}, 30_000);
