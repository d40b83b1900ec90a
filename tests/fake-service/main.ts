// Starts the loopback service from the command line, on the address of the loopback service
// file (config/service.loopback.json), until it is stopped.
//
//   npm run fake-service -- [--port N] [--page-origin ORIGIN]... [--ai-tool-host HOST]
//                           [--ai-tool-tls FOLDER [--ai-tool-port N]] [--world FILE]
//
// The AI tools' connection addresses it hands out are https on the service file's AI tool host,
// or on HOST: a desktop build takes only its own. With FOLDER (its server.pem and server.key), the
// AI tool endpoint is served there, on the port after the API's unless given. With FILE, what the
// service holds is kept there and found again at the next start (stored-world.ts).
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { loadServiceAddresses, serviceFile } from '../../page/service.config';
import { startFakeService } from './service';

const USAGE =
  'usage: fake-service [--port N] [--page-origin ORIGIN]... [--ai-tool-host HOST] [--ai-tool-tls FOLDER [--ai-tool-port N]] [--world FILE]';

function options(args: string[]) {
  const addresses = loadServiceAddresses(serviceFile({ QV_SERVICE: process.env.QV_SERVICE ?? 'config/service.loopback.json' }));
  const api = new URL(addresses.api);
  let aiToolHost = addresses.aiToolHost;
  let port = Number(api.port || 80);
  let aiToolPort: number | undefined;
  let tlsFolder: string | undefined;
  let worldFile: string | undefined;
  const pageOrigins: string[] = [];
  for (let i = 0; i < args.length; i++) {
    const value = args[i + 1];
    if (args[i] === '--port' && value !== undefined && /^\d+$/.test(value)) port = Number(value);
    else if (args[i] === '--page-origin' && value !== undefined) pageOrigins.push(value);
    else if (args[i] === '--ai-tool-host' && value !== undefined) aiToolHost = value;
    else if (args[i] === '--ai-tool-tls' && value !== undefined) tlsFolder = value;
    else if (args[i] === '--ai-tool-port' && value !== undefined && /^\d+$/.test(value)) aiToolPort = Number(value);
    else if (args[i] === '--world' && value !== undefined) worldFile = path.resolve(value);
    else throw new Error(USAGE);
    i++;
  }
  const host = api.hostname.replace(/^\[|\]$/g, '');
  const aiToolTls = tlsFolder === undefined
    ? undefined
    : { cert: readFileSync(path.join(tlsFolder, 'server.pem'), 'utf8'), key: readFileSync(path.join(tlsFolder, 'server.key'), 'utf8') };
  return {
    host, port, aiToolHost, aiToolTls, aiToolPort: aiToolPort ?? (port === 0 ? 0 : port + 1),
    pageOrigins: pageOrigins.length > 0 ? pageOrigins : undefined,
    worldFile,
  };
}

async function main(): Promise<void> {
  const chosen = options(process.argv.slice(2));
  const service = await startFakeService(chosen);
  process.stdout.write(
    `The loopback service answers at ${service.apiUrl} (storage at ${service.storageUrl}).\n` +
      `Sign in as ${service.world.people.map((person) => person.email).join(' or ')}; ` +
      `test endpoints are under ${service.apiUrl}/__fake/.\n` +
      (service.aiToolUrl ? `AI tools reach it at ${service.aiToolUrl}.\n` : '') +
      (chosen.worldFile ? `What it holds is kept in ${chosen.worldFile}.\n` : ''),
  );
  const stop = () => {
    void service.close().then(() => process.exit(0));
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main().catch((error: unknown) => {
  process.stderr.write(`${error instanceof Error ? error.message : String(error)}\n`);
  process.exit(1);
});
