// A static server for the page on 127.0.0.1, for trying it out and for its
// tests: node web/serve.mjs [--port N] [--no-isolation] [FOLDER]. By
// default it sends the two headers that isolate the page, so that the
// engine may use threads (SharedArrayBuffer):
//   Cross-Origin-Opener-Policy: same-origin
//   Cross-Origin-Embedder-Policy: require-corp
// --no-isolation leaves them out, as most hosts do. Port 0 takes any free
// port; the first line printed is the page's address.
//
// It answers GET and HEAD alone (405 else), a path it cannot decode with
// 400, and serves only files whose real path, links resolved, lies inside
// FOLDER (404 else, as for what is not there); every answer has its
// Content-Type, nosniff and the page's Content-Security-Policy.
import {createServer} from 'node:http';
import {readFile, realpath, stat} from 'node:fs/promises';
import {realpathSync, statSync} from 'node:fs';
import {extname, join, sep} from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
};

// The page's own policy (its <meta> in index.html holds the same but
// frame-ancestors, which only a header can give): its own files and the
// Blob URLs it makes of them, the WebAssembly compiled, nothing from
// elsewhere.
export const contentSecurityPolicy = "default-src 'none'; script-src 'self' blob: 'wasm-unsafe-eval'; " +
    "worker-src 'self' blob:; connect-src 'self' blob:; img-src 'self' blob: data:; " +
    "style-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

export function serve(folder, {port = 8000, isolation = true} = {}) {
  const root = realpathSync(folder);
  const server = createServer(async (request, response) => {
    const headers = {
      'Cache-Control': 'no-store',
      'X-Content-Type-Options': 'nosniff',
      'Content-Security-Policy': contentSecurityPolicy,
      'Content-Type': 'text/plain; charset=utf-8',
    };
    if (isolation) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    const answer = (status, text, more = {}) =>
      response.writeHead(status, {...headers, ...more}).end(request.method === 'HEAD' ? undefined : text);
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      answer(405, 'only GET and HEAD are answered\n', {Allow: 'GET, HEAD'});
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      path = null;
    }
    if (path === null || path.includes('\0')) {
      answer(400, 'a path that cannot be read\n');
      return;
    }
    try {
      // Links resolved first: what lies outside the folder is not there.
      const file = await realpath(join(root, path.endsWith('/') ? path + 'index.html' : path));
      if (!file.startsWith(root + sep) || !(await stat(file)).isFile()) throw new Error('outside');
      const body = await readFile(file);
      answer(200, body, {'Content-Type': types[extname(file)] || 'application/octet-stream'});
    } catch {
      answer(404, 'not found\n');
    }
  });
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

// The command line's values, or a message naming what was expected and
// what was read.
export function options(args) {
  const chosen = {port: 8000, isolation: true, folder: 'build/web'};
  let folders = 0;
  for (let i = 0; i < args.length; ++i) {
    const arg = args[i];
    if (arg === '--port' || arg.startsWith('--port=')) {
      const text = arg === '--port' ? args[++i] : arg.slice('--port='.length);
      if (text === undefined) return {message: '--port needs a port number from 0 to 65535'};
      if (!/^[0-9]{1,5}$/.test(text) || Number(text) > 65535) {
        return {message: `--port takes a port number from 0 to 65535, got "${text}"`};
      }
      chosen.port = Number(text);
    } else if (arg === '--no-isolation') {
      chosen.isolation = false;
    } else if (arg.startsWith('-')) {
      return {message: `unknown option "${arg}" (expected --port N, --no-isolation or a folder)`};
    } else if (++folders > 1) {
      return {message: `one folder to serve, got a second: "${arg}"`};
    } else {
      chosen.folder = arg;
    }
  }
  try {
    if (!statSync(chosen.folder).isDirectory()) throw new Error();
  } catch {
    return {message: `the folder to serve is no folder: "${chosen.folder}" (make web builds build/web)`};
  }
  return chosen;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const chosen = options(process.argv.slice(2));
  if (chosen.message) {
    console.error(`serve.mjs: ${chosen.message}`);
    console.error('usage: node web/serve.mjs [--port N] [--no-isolation] [FOLDER]');
    process.exit(1);
  }
  try {
    const server = await serve(chosen.folder, chosen);
    console.log(`http://127.0.0.1:${server.address().port}/ (${chosen.isolation ? 'isolated: all cores' : 'not isolated: one thread'}; Ctrl-C ends it)`);
  } catch (error) {
    console.error(`serve.mjs: cannot serve on port ${chosen.port}: ${error.code || error.message}`);
    process.exit(1);
  }
}
