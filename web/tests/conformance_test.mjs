// The page's part of the faces' table (tests/conformance/cases.json), its
// engine driven from node as the page drives it: the engine of one thread
// in the page's worker (worker.js), asked what the page asks it, its
// answers as the page gets them, on the engine of one thread and on the
// one with threads.
//   node --test web/tests/conformance_test.mjs
// with PERFEKTGAS_PROGRAM naming the built program and PERFEKTGAS_WEB the
// built page; `make test-web` runs it. Each answer is the program's bytes
// for the case's arguments (its report, its CSV or JSON, its --plot file,
// its --state or --particles CSV), or the case's refusal: its reason, in
// the page's words, and its status.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {msvcrtRand} from './msvcrt_rand.mjs';

const program = resolve(process.env.PERFEKTGAS_PROGRAM || 'build/release/perfektgas');
const site = resolve(process.env.PERFEKTGAS_WEB || 'build/web');
const table = JSON.parse(readFileSync(new URL('../../tests/conformance/cases.json', import.meta.url)));
const words = table.words.page;


// The program's standard output for the case, and its --plot file.
function consoleOf(kase) {
  const folder = mkdtempSync(join(tmpdir(), 'perfektgas-conformance-'));
  try {
    const env = {...process.env, ...(kase.env || {})};
    delete env.LD_PRELOAD;
    if (kase.generator === 'windows') env.LD_PRELOAD = msvcrtRand();
    const done = spawnSync(program, kase.console, {cwd: folder, env, maxBuffer: 1 << 28});
    assert.equal(done.status, 0, String(done.stderr));
    const plot = kase.console.find((arg) => arg.startsWith('--plot='));
    return {out: done.stdout.toString('utf8'),
            svg: plot && readFileSync(join(folder, plot.slice('--plot='.length)), 'utf8')};
  } finally {
    rmSync(folder, {recursive: true});
  }
}

// The page's worker, in this process, on each of its engines: the page's
// files as they are served, run as its workers run them (page.js). The
// engine with threads is given its WebAssembly, which node does not fetch
// from a file, and the processors the page would see.
const engines = {
  'one thread': {threads: 1},
  'threads': {threads: 3},
};
function filesOf(names, returned) {
  const text = names.map((name) => readFileSync(join(site, name), 'utf8')).join('\n') +
      `\nreturn {${returned}};`;
  // eslint-disable-next-line no-new-func
  return new Function('require', '__dirname', text)(createRequire(import.meta.url), site);
}
before(async () => {
  // The engine's pool holds two workers for each processor it is told of
  // (web/CMakeLists.txt): told of as many as the page asks threads for,
  // whatever this machine has.
  Object.defineProperty(globalThis, 'navigator', {
    value: {hardwareConcurrency: engines.threads.threads}, configurable: true, writable: true,
  });
  const single = filesOf(['engine-single.js', 'worker.js'], 'perfektgasSingleEngine, perfektgasWorker');
  engines['one thread'].make = () => single.perfektgasSingleEngine()();
  // Required as a module, so that its threads find its script.
  const createEngine = createRequire(import.meta.url)(join(site, 'engine-threads.js'));
  engines.threads.make = () => createEngine({
    wasmBinary: readFileSync(join(site, 'engine-threads.wasm')),
    locateFile: (name) => join(site, name),
  });
  for (const held of Object.values(engines)) {
    held.engine = await held.make();
    let answered = null;
    const scope = {postMessage(message) { answered(message); }};
    const ready = new Promise((resolve_) => { answered = resolve_; });
    single.perfektgasWorker(scope, () => held.engine, held.threads);
    assert.deepEqual(await ready, {kind: 'ready', threads: held.threads});
    // One message to the worker, and its answers up to the last: a
    // study's rows, then its result.
    held.ask = async (message) => {
      const got = [];
      answered = (answer) => got.push(answer);
      scope.onmessage({data: message});
      const rows = got.filter((answer) => answer.kind === 'rows');
      const last = got[got.length - 1];
      assert.equal(last.kind === 'failed', false, last.message);
      if (last.kind === 'result') {
        // The downloads' bytes, as the page puts them together.
        last.rows = {
          csv: (await Promise.all(rows.map((piece) => piece.csv.text()))).join(''),
          json: (await Promise.all(rows.map((piece) => piece.json.text()))).join(''),
        };
      }
      return last;
    };
  }
});
after(() => {
  // The engine's threads would keep node from ending.
  engines.threads.engine?.PThread?.terminateAllThreads();
});

// The page's request for its fields (page.js's requestOf).
function requestOf(fields) {
  return {
    count: fields.count, a: fields.a, b: fields.b, c: fields.c, seed: fields.seed || '',
    generator: fields.generator === 'windows' ? 1 : 0, precise: Boolean(fields.precise),
    summary: Boolean(fields.summary), picture: true, shown: 1000,
  };
}

const inPageWords = (reason) =>
  Object.entries(words).reduce((text, [console_, page]) => text.split(console_).join(page), reason);

// The page's answer to `entry` held to the case: null when it is the
// console's, else what the page lacks.
async function check({engine, ask}, kase, entry) {
  if (entry.check !== undefined) {
    const answer = await ask({kind: 'check', id: 1, field: entry.check, text: entry.text});
    assert.equal(answer.message, kase.refused ? inPageWords(kase.refused.reason) : '');
    return null;
  }
  let result;
  let rows;
  if (entry.particles !== undefined) {
    const asked = entry.particles;
    result = (await ask({kind: 'particles', id: 1, request: {
      count: asked.count, indices: asked.indices, seed: asked.seed || '',
      generator: asked.generator === 'windows' ? 1 : 0, text: true, most: 10000,
    }})).particles;
  } else {
    const answer = await ask({kind: 'evaluate', request: requestOf(entry)});
    result = answer.result;
    rows = answer.rows;
  }
  if (kase.refused) {
    assert.deepEqual({error: result.error, status: result.status},
                     {error: inPageWords(kase.refused.reason), status: kase.refused.status});
    return null;
  }
  assert.equal(result.error, undefined, result.error);
  const args = kase.console;
  const expected = consoleOf(kase);
  if (expected.svg !== undefined) {
    assert.equal(result.svg, expected.svg);
  } else if (entry.particles !== undefined) {
    assert.equal(result.csv, expected.out);
  } else if (args.includes('--state') && result.report !== undefined) {
    assert.ok(args.includes('--format=csv'), 'a single run\'s state is held to its CSV');
    assert.equal(result.state.csv, expected.out);
  } else if (args.includes('--format=csv')) {
    assert.equal(result.runs !== undefined, true, 'a study');
    assert.equal(rows.csv, expected.out);
  } else if (args.includes('--format=json')) {
    assert.equal(result.runs !== undefined, true, 'a study');
    assert.equal(rows.json, expected.out);
  } else {
    assert.equal(result.report, expected.out);
  }
  return null;
}

describe('the page\'s engine answers as the command line', () => {
  for (const kase of table.cases) {
    (kase.page || []).forEach((entry, i) => {
      for (const [name, held] of Object.entries(engines)) {
      test(`${kase.name} [${i + 1}], ${name}`, async (t) => {
        const why = (kase.diverges || {}).page;
        if (why === undefined) {
          await check(held, kase, entry);
          return;
        }
        let differs = false;
        try {
          await check(held, kase, entry);
        } catch (error) {
          if (!(error instanceof assert.AssertionError)) throw error;
          differs = true;
        }
        assert.ok(differs, `the table says the page differs (${why}), but it answers as the ` +
                  'command line: the mark goes');
        t.todo(why);
      });
      }
    });
  }
  test('a case with an environment has no part for the page, which has none', () => {
    for (const kase of table.cases) assert.ok(!(kase.env && kase.page), kase.name);
  });
});
