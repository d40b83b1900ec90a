// The download server of the update tests, on loopback with the helper build's throw-away test
// certificates: answers GET with the file under <root> at the request's path (an empty file
// answers 204, a missing one 404), appends each request's path to <root>/requests.log before
// answering, and holds an answer while a file named like the answer's file plus ".hold"
// exists. Prints its port on standard output; ends when its standard input closes.
//   node update_server.mjs <certificate folder> <root>
import { appendFileSync, existsSync, readFileSync, statSync } from 'node:fs';
import https from 'node:https';
import path from 'node:path';

const [tls, root] = process.argv.slice(2);
const server = https.createServer({
  key: readFileSync(path.join(tls, 'server.key')),
  cert: readFileSync(path.join(tls, 'server.pem')),
}, async (req, res) => {
  const asked = new URL(req.url, 'https://localhost').pathname;
  appendFileSync(path.join(root, 'requests.log'), asked + '\n');
  const file = path.join(root, path.normalize(asked));
  while (existsSync(file + '.hold')) await new Promise((r) => setTimeout(r, 20));
  if (!file.startsWith(root + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
    res.writeHead(404).end();
    return;
  }
  const body = readFileSync(file);
  if (body.length === 0) {
    res.writeHead(204).end();
    return;
  }
  res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': body.length }).end(body);
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
