// Starts the loopback service from the command line, on the address of the loopback service
// file (config/service.loopback.json), until it is stopped.
//
//   npm run fake-service -- [--port N] [--page-origin ORIGIN]... [--ai-tool-host HOST]
//
// The AI tools' connection addresses it hands out are https on the service file's AI tool host,
// or on HOST: a desktop build takes only its own.
import { loadServiceAddresses, serviceFile } from '../../page/service.config';
import { startFakeService } from './service';

const USAGE = 'usage: fake-service [--port N] [--page-origin ORIGIN]... [--ai-tool-host HOST]';

function options(args: string[]) {
  const addresses = loadServiceAddresses(serviceFile({ QV_SERVICE: process.env.QV_SERVICE ?? 'config/service.loopback.json' }));
  const api = new URL(addresses.api);
  let aiToolHost = addresses.aiToolHost;
  let port = Number(api.port || 80);
  const pageOrigins: string[] = [];
  for (let i = 0; i < args.length; i++) {
    const value = args[i + 1];
    if (args[i] === '--port' && value !== undefined && /^\d+$/.test(value)) port = Number(value);
    else if (args[i] === '--page-origin' && value !== undefined) pageOrigins.push(value);
    else if (args[i] === '--ai-tool-host' && value !== undefined) aiToolHost = value;
    else throw new Error(USAGE);
    i++;
  }
  const host = api.hostname.replace(/^\[|\]$/g, '');
  return { host, port, aiToolHost, pageOrigins: pageOrigins.length > 0 ? pageOrigins : undefined };
}

async function main(): Promise<void> {
  const service = await startFakeService(options(process.argv.slice(2)));
  process.stdout.write(
    `The loopback service answers at ${service.apiUrl} (storage at ${service.storageUrl}).\n` +
      `Sign in as ${service.world.people.map((person) => person.email).join(' or ')}; ` +
      `test endpoints are under ${service.apiUrl}/__fake/.\n`,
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
