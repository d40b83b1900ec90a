// The model stand-in of ./fake-model.ts as a program of its own, for the native tests that run a
// real Claude Code: its first line names its address; it answers until it is ended.
//   tsx tests/unit/fake-model-main.ts [reply]
import { startFakeModel } from './fake-model';

const model = await startFakeModel(process.argv[2] ?? 'Done.');
process.stdout.write(`The model stand-in answers at ${model.url}\n`);
