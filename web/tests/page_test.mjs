// The page in headless Chromium, held against the Linux program's bytes:
//   node --test web/tests/page_test.mjs
// with PERFEKTGAS_PROGRAM naming the built program (build/release/perfektgas)
// and PERFEKTGAS_WEB the built page (build/web); `make test-web` runs it.
// Every expected byte is the program's own, produced here in the same run:
// the single runs' --precise report, the studies' --format=csv and
// --format=json, the picture of --plot, and the messages of what it refuses.
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {serve} from '../serve.mjs';
import {launch} from './browser.mjs';

const program = resolve(process.env.PERFEKTGAS_PROGRAM || 'build/release/perfektgas');
const site = resolve(process.env.PERFEKTGAS_WEB || 'build/web');
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The program's output for `args`, run in `folder` (its picture's files go
// there); `windows`: with the Windows runtime's rand() in front of the C
// library's (msvcrt_rand.c), so that it draws the Windows program's gas.
function console_(args, folder = tmpdir(), windows = false) {
  const env = windows ? {...process.env, LD_PRELOAD: msvcrtRand()} : process.env;
  const done = spawnSync(program, args, {cwd: folder, encoding: 'utf8', env});
  return {out: done.stdout, err: done.stderr, status: done.status};
}
let msvcrtLibrary = null;
function msvcrtRand() {
  if (!msvcrtLibrary) {
    const folder = mkdtempSync(join(tmpdir(), 'perfektgas-msvcrt-'));
    msvcrtLibrary = join(folder, 'msvcrt_rand.so');
    execFileSync(process.env.CC || 'cc', ['-shared', '-fPIC', '-O2', '-o', msvcrtLibrary,
                                          new URL('msvcrt_rand.c', import.meta.url).pathname]);
  }
  return msvcrtLibrary;
}

// The three ways the page is opened: from a server that isolates it
// (threads), from one that does not (one thread), from the file system.
const ways = {};
let browser;
before(async () => {
  const isolated = await serve(site, {port: 0, isolation: true});
  const plain = await serve(site, {port: 0, isolation: false});
  ways.isolated = {server: isolated, base: `http://127.0.0.1:${isolated.address().port}/`,
                   crossOriginIsolated: true};
  ways.plain = {server: plain, base: `http://127.0.0.1:${plain.address().port}/`,
                crossOriginIsolated: false};
  ways.file = {base: pathToFileURL(join(site, 'index.html')).href, crossOriginIsolated: false};
  browser = await launch();
});
after(async () => {
  await browser.close();
  for (const way of Object.values(ways)) way.server?.close();
});

// A page of `way`, opened at `query`; page errors fail the test.
async function open(way, query = '') {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.goto(way.base + (query ? '?' + query : ''));
  return page;
}

// Waits for the run to end: the report, the study or a problem shown.
async function outcome(page, timeout = 60000) {
  await page.waitForFunction(() => {
    const $ = (id) => document.getElementById(id);
    return !$('report').hidden || !$('study').hidden || $('problem').textContent !== '';
  }, null, {timeout});
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      report: $('report').hidden ? null : $('report').textContent,
      problem: $('problem').textContent,
      rows: $('study').hidden ? null : [...$('rows').querySelectorAll('tr')].map(
          (row) => [...row.cells].map((cell) => cell.textContent).join(',')),
      isolated: self.crossOriginIsolated,
    };
  });
}

// A run through the fields and the Run button, as a person makes it.
async function fill(page, values) {
  for (const [field, text] of Object.entries(values)) {
    if (['count', 'a', 'b', 'c', 'seed'].includes(field)) await page.fill('#' + field, text);
  }
  await page.check(values.generator === 'windows' ? 'input[value=windows]' : 'input[value=linux]');
  await page.check(values.precise ? 'input[value=precise]' : 'input[value=six]');
  await page.setChecked('#summary', Boolean(values.summary));
}
async function runThrough(page, values) {
  await page.evaluate(() => {
    document.getElementById('report').hidden = true;
    document.getElementById('study').hidden = true;
    document.getElementById('problem').textContent = '';
  });
  await fill(page, values);
  await page.click('#run');
  return outcome(page);
}

// The seeded single runs: counts from 0 up to a few million, extents of
// every form the command line takes (signs, exponents, zero, tiny and huge
// vessels), seeds across their range. A fixed sequence: the same cases in
// every run of the tests.
function cases(number) {
  let state = 20261225;
  const next = (below) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state % below;
  };
  const counts = () => [0, 1, 2, 3, 10, 999, 1000, 65536, 1000003, 3000000][next(10)] +
      (next(3) === 0 ? next(5000) : 0);
  const extents = ['10', '1', '0.5', '-3', '1e3', '2.5E-2', '0', '+7', '1e-300', '123456.789', '3',
                   '.5', '5.', '-0', '1e308'];
  const list = [];
  for (let i = 0; i < number; ++i) {
    list.push({count: String(counts()), a: extents[next(extents.length)],
               b: extents[next(extents.length)], c: extents[next(extents.length)],
               seed: String(next(3) === 0 ? 4294967295 - next(1000) : next(100000))});
  }
  return list;
}
function expectedReport({count, a, b, c, seed, generator}) {
  const args = ['--precise', ...(seed === '' ? [] : ['--seed', seed]), '--', count, a, b, c];
  const run = console_(args, tmpdir(), generator === 'windows');
  assert.equal(run.status, 0, run.err);
  return run.out;
}

describe('single runs equal the Linux program\'s --precise report', () => {
  const each = {isolated: 160, plain: 80, file: 80};
  for (const [name, number] of Object.entries(each)) {
    test(`${number} seeded runs, page ${name}`, async () => {
      const way = ways[name];
      const all = cases(number + (name === 'isolated' ? 0 : 7)).slice(-number);
      // The first from its link, the rest through the fields.
      const first = all[0];
      const page = await open(way, new URLSearchParams({...first, precise: '1'}).toString());
      const shown = await outcome(page);
      assert.equal(shown.isolated, way.crossOriginIsolated);
      assert.equal(shown.report, expectedReport(first), JSON.stringify(first));
      for (const values of all.slice(1)) {
        const got = await runThrough(page, {...values, precise: true});
        assert.equal(got.report, expectedReport(values), JSON.stringify(values));
      }
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }

  test('Windows\' rand(): the program\'s gas with the Windows runtime\'s rand() in front', async () => {
    const page = await open(ways.isolated);
    for (const values of cases(40)) {
      const windows = {...values, generator: 'windows'};
      const got = await runThrough(page, {...windows, precise: true});
      assert.equal(got.report, expectedReport(windows), JSON.stringify(windows));
    }
    // The unseeded gas of the link's generator, and a study.
    await page.goto(ways.isolated.base + '?count=5000&a=1&b=2&c=3&generator=windows&precise=1');
    assert.equal((await outcome(page)).report,
                 console_(['--precise', '5000', '1', '2', '3'], tmpdir(), true).out);
    await page.goto(ways.isolated.base + '?count=1..300..37&a=1,2&b=1&c=1&seed=9,10&generator=windows');
    const csv = console_(['--format=csv', '--seed=9,10', '1..300..37', '1,2', '1', '1'], tmpdir(), true);
    assert.deepEqual((await outcome(page)).rows, csv.out.split('\n').filter((line) => line));
    await page.close();
  });

  test('each link opens on its run: six digits, the unseeded gas, every way', async () => {
    const links = [
      [{count: '1000', a: '10', b: '10', c: '10'}, ['1000', '10', '10', '10']],
      [{count: '12345', a: '1.5', b: '-2', c: '3e1', seed: '', precise: '0'},
       ['12345', '1.5', '-2', '3e1']],
      [{count: '0', a: '1', b: '1', c: '1', precise: '1'}, ['--precise', '0', '1', '1', '1']],
      [{count: '500', a: '4', b: '5', c: '6', seed: '77', precise: 'true'},
       ['--precise', '--seed', '77', '500', '4', '5', '6']],
    ];
    for (const way of Object.values(ways)) {
      for (const [query, args] of links) {
        const page = await open(way, new URLSearchParams(query).toString());
        const shown = await outcome(page);
        assert.equal(shown.report, console_(args).out, JSON.stringify(query));
        await page.close();
      }
    }
  });
});

// Studies from links: the table's rows are the CSV's lines, and the three
// downloads the bytes of --format=csv, --format=json and --plot.
const studies = [
  {query: {count: '10..100000..x10', a: '1,2,4', b: '1', c: '1', seed: '1..3'}},
  {query: {count: '1000', a: '1..3..0.5', b: '10', c: '10', seed: '5,6', summary: '1'}},
  {query: {count: '0..20..5', a: '2', b: '2', c: '2', precise: '1'}},
  // Nothing varies but the seed: no picture, and the page says why.
  {query: {count: '100', a: '1', b: '1', c: '1', seed: '1..4', summary: '1'}, noPicture: true},
  // More gases of several chunks each than threads, side by side: each on
  // one thread, never asking for more threads than the engine's pool holds
  // (the engine would wait forever for a worker it cannot start).
  {query: {count: '5000000', a: '1', b: '1', c: '1', seed: '1..40'}, noPicture: true},
];
function studyArgs(query, extra) {
  return [...extra, ...(query.summary ? ['--summary'] : []),
          ...(query.seed ? [`--seed=${query.seed}`] : []),
          '--', query.count, query.a, query.b, query.c];
}
async function downloaded(page, id) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#' + id)]);
  return readFileSync(await download.path(), 'utf8');
}

describe('studies equal the program\'s rows and picture', () => {
  for (const [i, {query, noPicture}] of studies.entries()) {
    test(`study ${i + 1}: ${new URLSearchParams(query)}`, async () => {
      const csv = console_(studyArgs(query, ['--format=csv']));
      const json = console_(studyArgs(query, ['--format=json']));
      assert.equal(csv.status, 0, csv.err);
      for (const [name, way] of Object.entries(ways)) {
        const page = await open(way, new URLSearchParams(query).toString());
        const shown = await outcome(page);
        assert.equal(shown.problem, '');
        assert.deepEqual(shown.rows, csv.out.split('\n').filter((line) => line), name);
        assert.equal(await downloaded(page, 'download-csv'), csv.out, name);
        assert.equal(await downloaded(page, 'download-json'), json.out, name);
        if (noPicture) {
          assert.equal(await page.isHidden('#figure'), true);
          const plot = console_(studyArgs(query, ['--plot=perfektgas.svg']));
          assert.equal(await page.textContent('#picture-note'),
                       'No picture: ' + plot.err.replace(/^perfektgas: /, '')
                           .replace(/; see perfektgas --help\n$/, ''));
        } else {
          const folder = mkdtempSync(join(tmpdir(), 'perfektgas-plot-'));
          const args = [...(query.seed ? [`--seed=${query.seed}`] : []), '--plot=perfektgas.svg',
                        '--', query.count, query.a, query.b, query.c];
          const plot = console_(args, folder);
          assert.equal(plot.status, 0, plot.err);
          assert.equal(await downloaded(page, 'download-svg'),
                       readFileSync(join(folder, 'perfektgas.svg'), 'utf8'), name);
          rmSync(folder, {recursive: true});
          assert.equal(await page.isVisible('#picture'), true);
        }
        assert.deepEqual(page.errors, []);
        await page.close();
      }
    });
  }
});

// What the program refuses, the page refuses in the same words, beside
// the field, announced, and with no run.
const refusals = [
  ['count', '12.5'], ['count', '-1'], ['count', '2147483648'], ['count', 'x'], ['count', ''],
  ['count', '1,,2'], ['count', '1..5..-1'], ['count', '1...5'], ['count', '0x10'],
  ['a', 'ten'], ['a', '1e999'], ['a', '1..2..0'], ['a', '1e'], ['a', 'inf'], ['a', 'nan'],
  ['a', '0x10'], ['a', '1.5.5'], ['a', ' 1'], ['b', '1..'], ['c', '0..4..x2'],
  ['seed', '-1'], ['seed', '4294967296'], ['seed', '1..3..0'], ['seed', '+5'],
];
describe('refusals', () => {
  test('each field\'s message is the program\'s, beside the field and announced', async () => {
    const page = await open(ways.plain);
    const base = {count: '1000', a: '10', b: '10', c: '10', seed: ''};
    for (const [field, text] of refusals) {
      const values = {...base, [field]: text};
      const args = [...(values.seed === '' ? [] : [`--seed=${values.seed}`]), '--',
                    values.count, values.a, values.b, values.c];
      const program_ = console_(args);
      assert.equal(program_.status, 1, `${field}=${text}`);
      const message = program_.err.replace(/^perfektgas: /, '').replace(/\n$/, '')
          .replace(/; see perfektgas --help$/, '');
      const shown = await runThrough(page, values);
      assert.equal(shown.problem, message, `${field}=${text}`);
      assert.equal(shown.report, null);
      await page.waitForFunction(([id, expected]) =>
        document.getElementById(id + '-message').textContent === expected, [field, message]);
      assert.equal(await page.getAttribute('#' + field, 'aria-invalid'), 'true');
      assert.equal(await page.getAttribute('#' + field + '-message', 'aria-live'), 'polite');
      assert.match(await page.getAttribute('#' + field, 'aria-describedby'), new RegExp(field + '-message'));
      // Mended, the message goes.
      await page.fill('#' + field, base[field] === '' ? '1' : base[field]);
      await page.waitForFunction((id) =>
        document.getElementById(id + '-message').textContent === '', field);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a study of more runs than a study may have is refused whole', async () => {
    const page = await open(ways.plain, 'count=1..1000&a=1..1001&b=1&c=1');
    const shown = await outcome(page);
    const program_ = console_(['1..1000', '1..1001', '1', '1']);
    assert.equal(shown.problem, program_.err.replace(/^perfektgas: /, '').replace(/\n$/, ''));
    await page.close();
  });
});

describe('stop and progress', () => {
  // A summary of a thousand gases of the most particles there may be: no
  // machine ends it while the test waits, so Stop always meets it running.
  test('Stop ends a long study at once, and the next run runs', async () => {
    for (const name of ['file', 'isolated']) {
      const page = await open(ways[name], 'count=2147483647&a=10&b=10&c=10&seed=1..1000&summary=1');
      await page.waitForFunction(() => !document.getElementById('stop').disabled);
      // The page answers while the study goes on: a field typed into gets
      // its message from the checker's worker.
      await page.fill('#seed', 'x');
      await page.waitForFunction(() => document.getElementById('seed-message').textContent !== '',
                                 null, {timeout: 3000});
      assert.equal(await page.isEnabled('#stop'), true, 'the study ended before it was stopped');
      await page.fill('#seed', '');
      const stopped = Date.now();
      // The Stop button in one, the Escape key in the other.
      if (name === 'file') await page.click('#stop'); else await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.getElementById('status').textContent === 'Stopped.',
                                 null, {timeout: 2000});
      assert.ok(Date.now() - stopped < 2000);
      assert.equal(await page.isDisabled('#stop'), true);
      assert.equal(await page.isHidden('#report'), true);
      assert.equal(await page.isHidden('#study'), true);
      const got = await runThrough(page, {count: '1000', a: '10', b: '10', c: '10', seed: '3',
                                          precise: true});
      assert.equal(got.report, expectedReport({count: '1000', a: '10', b: '10', c: '10', seed: '3'}));
      await page.close();
    }
  });

  // Every value the bar is given, as it is given.
  const watchBar = (page) => page.evaluate(() => {
    window.seen = [];
    const value = Object.getOwnPropertyDescriptor(HTMLProgressElement.prototype, 'value');
    Object.defineProperty(document.getElementById('progress'), 'value', {
      get() { return value.get.call(this); },
      set(to) { window.seen.push([to, this.max]); value.set.call(this, to); },
    });
  });
  // Waits until the bar has shown a value between none and all of what it
  // counts (`all`, when given), then stops the run: the run is long by
  // construction, so the bar is seen moving at any speed of the engine.
  const seenMoving = async (page, all) => {
    await page.waitForFunction((total) => window.seen.some(
        ([value, max]) => (total === null || max === total) && value > 0 && value < max),
                               all ?? null, {timeout: 60000});
    await page.click('#stop');
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Stopped.');
  };

  test('a study\'s progress bar moves while it runs', async () => {
    const page = await open(ways.plain);
    await watchBar(page);
    await fill(page, {count: '2147483647', a: '1', b: '1', c: '1', seed: '1..1000', summary: true});
    await page.click('#run');
    await seenMoving(page);
    await page.close();
  });

  test('a large single run\'s progress bar counts its particles', async () => {
    const page = await open(ways.plain);
    await watchBar(page);
    await fill(page, {count: '2147483647', a: '10', b: '10', c: '10', seed: ''});
    await page.click('#run');
    await seenMoving(page, 2147483647);
    await page.close();
  });

  test('a study\'s table shows its first 1000 rows, and says so', async () => {
    const page = await open(ways.plain);
    const got = await runThrough(page, {count: '1..3000', a: '1', b: '1', c: '1', seed: '1'});
    assert.equal(got.rows.length, 1001);
    assert.match(await page.textContent('#rows-caption'), /^The first 1000 of 3000 runs/);
    await page.close();
  });
});

describe('the page for everyone', () => {
  test('axe-core finds no serious or critical violation, run or not', async () => {
    for (const query of ['', 'count=1000&a=10&b=10&c=10',
                         'count=10..1000..x10&a=1,2&b=1&c=1&seed=1..2', 'count=x&a=10&b=10&c=10']) {
      const page = await open(ways.plain, query);
      if (query) await outcome(page);
      await page.addScriptTag({content: axeSource});
      const results = await page.evaluate(() => axe.run(document));
      const bad = results.violations.filter((v) => ['serious', 'critical'].includes(v.impact));
      assert.deepEqual(bad.map((v) => `${v.id}: ${v.help}`), [], query);
      await page.close();
    }
  });

  test('keyboard alone: tab to the fields, type, Enter runs, focus is seen', async () => {
    const page = await open(ways.plain);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'count');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('2000');
    await page.keyboard.press('Enter');
    const got = await outcome(page);
    assert.equal(got.report, console_(['2000', '10', '10', '10']).out);
    const ring = await page.evaluate(() => {
      document.getElementById('count').focus();
      return getComputedStyle(document.activeElement).outlineStyle;
    });
    assert.notEqual(ring, 'none');
    await page.close();
  });

  test('copy link: the link of the values in the fields opens on their run', async () => {
    const page = await open(ways.plain);
    const values = {count: '1..3', a: '2.5', b: '-1', c: '1e2', seed: '4,5', generator: 'windows',
                    precise: true, summary: true};
    await fill(page, values);
    await page.click('#copy');
    await page.waitForFunction(() => /^(Link copied|The link): /.test(
        document.getElementById('status').textContent));
    const link = (await page.textContent('#status')).replace(/^(Link copied|The link): /, '');
    const query = new URL(link).searchParams;
    assert.deepEqual(Object.fromEntries(query), {count: '1..3', a: '2.5', b: '-1', c: '1e2',
                                                 seed: '4,5', generator: 'windows', precise: '1',
                                                 summary: '1'});
    await page.goto(link);
    const shown = await outcome(page);
    const csv = console_(['--format=csv', '--summary', '--seed=4,5', '--', '1..3', '2.5', '-1', '1e2'],
                         tmpdir(), true);
    assert.deepEqual(shown.rows, csv.out.split('\n').filter((line) => line));
    assert.equal(await page.isChecked('input[value=windows]'), true);
    assert.equal(await page.isChecked('input[value=precise]'), true);
    await page.close();
  });

  test('the page loads nothing from elsewhere', async () => {
    for (const way of Object.values(ways)) {
      const page = await browser.context.newPage();
      const foreign = [];
      page.on('request', (request) => {
        const url = request.url();
        if (!url.startsWith(way.base.replace(/index\.html$/, '')) && !url.startsWith('blob:') &&
            !url.startsWith('data:')) foreign.push(url);
      });
      await page.goto(way.base + '?count=10..100..x10&a=1&b=1&c=1');
      await outcome(page);
      assert.deepEqual(foreign, []);
      await page.close();
    }
  });
});
