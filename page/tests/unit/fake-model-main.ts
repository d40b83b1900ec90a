// The model stand-in of ./fake-model.ts as a program of its own, for the native tests that run a
// real Claude Code: its first line names its address; it answers until it is ended. Given a tool
// to call, it then writes one JSON line per message request (the tools offered, the tool results
// handed back), for the test to read.
//   tsx tests/unit/fake-model-main.ts [reply [tool input-json]]
import { startFakeModel } from './fake-model';

const [reply = 'Done.', tool, input] = process.argv.slice(2);
const model = await startFakeModel(
  reply,
  tool === undefined
    ? {}
    : {
        call: { name: tool, input: JSON.parse(input ?? '{}') as Record<string, unknown> },
        onTurn: (turn) => process.stdout.write(`${JSON.stringify(turn)}\n`),
      },
);
process.stdout.write(`The model stand-in answers at ${model.url}\n`);
