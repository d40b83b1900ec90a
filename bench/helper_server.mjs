// The benchmark's AI tool server in a process of its own, so that serving does not share the
// event loop of the client being timed: prints the server's base address, serves until its
// input ends. QV_TOOL_KEY gives the key it accepts.
import { startServer } from '../tests/mcp/rig.mjs';

const server = await startServer();
console.log(server.url(''));
process.stdin.resume();
process.stdin.on('end', async () => {
  await server.close();
  process.exit(0);
});
