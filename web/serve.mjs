// A static server for the page on 127.0.0.1, for trying it out and for its
// tests: node web/serve.mjs [--port N] [--no-isolation] [FOLDER]. By
// default it sends the two headers that isolate the page, so that the
// engine may use threads (SharedArrayBuffer):
//   Cross-Origin-Opener-Policy: same-origin
//   Cross-Origin-Embedder-Policy: require-corp
// --no-isolation leaves them out, as most hosts do. Port 0 takes any free
// port; the first line printed is the page's address.
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import {extname, join, normalize, resolve, sep} from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
};

export function serve(folder, {port = 8000, isolation = true} = {}) {
  const root = resolve(folder);
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    const headers = {'Cache-Control': 'no-store'};
    if (isolation) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    if (file !== root && !file.startsWith(root + sep)) {
      response.writeHead(403, headers).end('forbidden\n');
      return;
    }
    try {
      const body = await readFile(file);
      headers['Content-Type'] = types[extname(file)] || 'application/octet-stream';
      response.writeHead(200, headers).end(request.method === 'HEAD' ? undefined : body);
    } catch {
      response.writeHead(404, headers).end('not found\n');
    }
  });
  return new Promise((done) => {
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  let port = 8000;
  let isolation = true;
  let folder = 'build/web';
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--port') port = Number(args[++i]);
    else if (args[i] === '--no-isolation') isolation = false;
    else folder = args[i];
  }
  const server = await serve(folder, {port, isolation});
  console.log(`http://127.0.0.1:${server.address().port}/ (${isolation ? 'isolated: all cores' : 'not isolated: one thread'}; Ctrl-C ends it)`);
}
