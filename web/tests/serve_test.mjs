// The page's server (web/serve.mjs), asked as a browser and as a hostile
// client would: node --test web/tests/serve_test.mjs (make test-web).
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, mkdirSync, rmSync, symlinkSync, writeFileSync} from 'node:fs';
import {request} from 'node:http';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {serve} from '../serve.mjs';

// A folder of a page, a file beside it outside, and links from inside to
// both.
const place = mkdtempSync(join(tmpdir(), 'perfektgas-serve-'));
const folder = join(place, 'site');
mkdirSync(join(folder, 'sub'), {recursive: true});
writeFileSync(join(folder, 'index.html'), '<!DOCTYPE html><title>t</title>\n');
writeFileSync(join(folder, 'page.js'), '1;\n');
writeFileSync(join(folder, 'sub', 'engine.wasm'), 'wasm');
writeFileSync(join(place, 'secret.txt'), 'secret\n');
symlinkSync(join(place, 'secret.txt'), join(folder, 'outside.txt'));
symlinkSync(place, join(folder, 'up'));
symlinkSync(join(folder, 'page.js'), join(folder, 'inside.js'));

let server;
let port;
before(async () => {
  server = await serve(folder, {port: 0, isolation: true});
  port = server.address().port;
});
after(() => {
  server.close();
  rmSync(place, {recursive: true, force: true});
});

// One raw request, its path sent as it is written (no client mends it).
function ask(method, path) {
  return new Promise((done, failed) => {
    const asked = request({host: '127.0.0.1', port, method, path}, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => done({status: response.statusCode, headers: response.headers, body}));
    });
    asked.on('error', failed);
    asked.end();
  });
}

describe('answers', () => {
  const cases = [
    // method, path, status, Content-Type, body
    ['GET', '/', 200, 'text/html; charset=utf-8', '<!DOCTYPE html><title>t</title>\n'],
    ['GET', '/page.js?x=1', 200, 'text/javascript; charset=utf-8', '1;\n'],
    ['GET', '/sub/engine.wasm', 200, 'application/wasm', 'wasm'],
    ['GET', '/inside.js', 200, 'text/javascript; charset=utf-8', '1;\n'],
    ['HEAD', '/page.js', 200, 'text/javascript; charset=utf-8', ''],
    ['GET', '/missing.js', 404, 'text/plain; charset=utf-8', 'not found\n'],
    ['GET', '/sub', 404, 'text/plain; charset=utf-8', 'not found\n'],
    ['GET', '/%', 400, 'text/plain; charset=utf-8', 'a path that cannot be read\n'],
    ['GET', '/%E0%A4%A', 400, 'text/plain; charset=utf-8', 'a path that cannot be read\n'],
    ['GET', '/page.js%00', 400, 'text/plain; charset=utf-8', 'a path that cannot be read\n'],
    // Out of the folder: by a link to a file, a link to a folder, or dots.
    ['GET', '/outside.txt', 404, 'text/plain; charset=utf-8', 'not found\n'],
    ['GET', '/up/secret.txt', 404, 'text/plain; charset=utf-8', 'not found\n'],
    ['GET', '/%2e%2e/secret.txt', 404, 'text/plain; charset=utf-8', 'not found\n'],
    ['GET', '/sub/..%2f..%2fsecret.txt', 404, 'text/plain; charset=utf-8', 'not found\n'],
  ];
  for (const method of ['POST', 'PUT', 'DELETE', 'OPTIONS', 'TRACE', 'PATCH']) {
    cases.push([method, '/page.js', 405, 'text/plain; charset=utf-8', 'only GET and HEAD are answered\n']);
  }
  for (const [method, path, status, type, body] of cases) {
    test(`${method} ${path}: ${status}`, async () => {
      const got = await ask(method, path);
      assert.equal(got.status, status);
      assert.equal(got.headers['content-type'], type);
      assert.equal(got.body, body);
      assert.equal(got.headers['x-content-type-options'], 'nosniff');
      assert.match(got.headers['content-security-policy'], /^default-src 'none'; /);
      assert.equal(got.headers['cross-origin-embedder-policy'], 'require-corp');
      if (status === 405) assert.equal(got.headers.allow, 'GET, HEAD');
    });
  }

  test('the server still answers after all of them', async () => {
    for (const path of ['/%', '/%', '/%ff%']) assert.equal((await ask('GET', path)).status, 400);
    assert.equal((await ask('GET', '/page.js')).status, 200);
  });
});

describe('its command line', () => {
  const script = new URL('../serve.mjs', import.meta.url).pathname;
  const usage = 'usage: node web/serve.mjs [--port N] [--no-isolation] [FOLDER]\n';
  const refusals = [
    [['--port', 'abc', folder], '--port takes a port number from 0 to 65535, got "abc"'],
    [['--port=65536', folder], '--port takes a port number from 0 to 65535, got "65536"'],
    [['--port', '-1', folder], '--port takes a port number from 0 to 65535, got "-1"'],
    [['--port', '8e3', folder], '--port takes a port number from 0 to 65535, got "8e3"'],
    [['--port'], '--port needs a port number from 0 to 65535'],
    [['--isolation', folder], 'unknown option "--isolation" (expected --port N, --no-isolation or a folder)'],
    [[folder, folder], `one folder to serve, got a second: "${folder}"`],
    [[join(folder, 'nothing')],
     `the folder to serve is no folder: "${join(folder, 'nothing')}" (make web builds build/web)`],
    [[join(folder, 'page.js')],
     `the folder to serve is no folder: "${join(folder, 'page.js')}" (make web builds build/web)`],
  ];
  for (const [args, message] of refusals) {
    test(`refuses ${args.join(' ')}`, () => {
      const done = spawnSync(process.execPath, [script, ...args], {encoding: 'utf8', timeout: 20000});
      assert.equal(done.status, 1);
      assert.equal(done.stdout, '');
      assert.equal(done.stderr, `serve.mjs: ${message}\n${usage}`);
    });
  }

  test('a port taken: a message, no stack trace', () => {
    const done = spawnSync(process.execPath, [script, '--port', String(port), folder],
                           {encoding: 'utf8', timeout: 20000});
    assert.equal(done.status, 1);
    assert.equal(done.stderr, `serve.mjs: cannot serve on port ${port}: EADDRINUSE\n`);
  });
});
