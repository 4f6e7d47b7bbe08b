// The page in headless Chromium, held against the Linux program's bytes:
//   node --test web/tests/page_test.mjs
// with PERFEKTGAS_PROGRAM naming the built program (build/release/perfektgas)
// and PERFEKTGAS_WEB the built page (build/web); `make test-web` runs it.
// Every expected byte is the program's own, produced here in the same run:
// the single runs' --precise report, the studies' --format=csv and
// --format=json, the picture of --plot, and the messages of what it refuses.
import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import {cpSync, mkdtempSync, readFileSync, renameSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {contentSecurityPolicy, serve} from '../serve.mjs';
import {launch} from './browser.mjs';
import {msvcrtRand} from './msvcrt_rand.mjs';

const program = resolve(process.env.PERFEKTGAS_PROGRAM || 'build/release/perfektgas');
const site = resolve(process.env.PERFEKTGAS_WEB || 'build/web');
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The program's output for `args`, run in `folder` (its picture's files go
// there); `windows`: with the Windows runtime's rand() in front of the C
// library's (msvcrt_rand.c), so that it draws the Windows program's gas.
function console_(args, folder = tmpdir(), windows = false) {
  const env = windows ? {...process.env, LD_PRELOAD: msvcrtRand()} : process.env;
  const done = spawnSync(program, args, {cwd: folder, encoding: 'utf8', env, maxBuffer: 1 << 28});
  return {out: done.stdout, err: done.stderr, status: done.status};
}
// The program's first `lines` lines for `args`, the program ended once
// they are read, however long the rest would take it.
function firstLines(args, lines) {
  return new Promise((resolve_, reject) => {
    const child = spawn(program, args, {cwd: tmpdir(), stdio: ['ignore', 'pipe', 'pipe']});
    let text = '';
    let read = false;
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (data) => {
      if (read) return;
      text += data;
      const got = text.split('\n');
      if (got.length > lines) {
        read = true;
        child.kill();
        resolve_(got.slice(0, lines).map((line) => line + '\n').join(''));
      }
    });
    child.on('close', (status) => {
      if (!read) reject(new Error(`${args.join(' ')}: ${status}, ${text.split('\n').length} lines`));
    });
  });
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

// A page of `way`, opened at `query`; page errors fail the test, and the
// console's errors are kept (page.consoleErrors). `init` runs in the page
// before its own scripts, `prepare(page)` before the page is opened.
async function open(way, query = '', init = null, prepare = null) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  page.consoleErrors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') page.consoleErrors.push(message.text());
  });
  if (init) await page.addInitScript(init);
  if (prepare) await prepare(page);
  await page.goto(way.base + (query ? '?' + query : ''));
  return page;
}

// Waits for the run to end: the report, the study or a problem shown, and
// the run over (a study's rows show as they come).
async function outcome(page, timeout = 60000) {
  await page.waitForFunction(() => {
    const $ = (id) => document.getElementById(id);
    return (!$('report').hidden || !$('study').hidden || $('problem').textContent !== '') &&
        $('stop').disabled;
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
  {query: {count: '100', a: '1', b: '1', c: '1', seed: '1..4', summary: '1'}, noPicture: 'none does'},
  // More gases of several chunks each than threads, side by side: each on
  // one thread, never asking for more threads than the engine's pool holds
  // (the engine would wait forever for a worker it cannot start).
  {query: {count: '5000000', a: '1', b: '1', c: '1', seed: '1..40'}, noPicture: 'none does'},
  // Three vary: no picture either.
  {query: {count: '1,2', a: '1,2', b: '1..3', c: '1'}, noPicture: '3 do: count, a and b'},
  // A picture of more than the page gives one (64 MiB: 10^4 points of 10
  // runs each reckoned at 67 MiB): the rows alone, several pieces of
  // them (2 MiB of text wait at most), and the command that draws it.
  {query: {count: '0', a: '1..10000', b: '1', c: '1', seed: '1..10'}, tooLarge: true},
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
  for (const [i, {query, noPicture: why, tooLarge}] of studies.entries()) {
    const noPicture = why && 'No picture: the page draws one when one or two of count, a, b and c ' +
        `have several values, and ${why}. The table and the downloads hold every run.`;
    test(`study ${i + 1}: ${new URLSearchParams(query)}`, async () => {
      const csv = console_(studyArgs(query, ['--format=csv']));
      const json = console_(studyArgs(query, ['--format=json']));
      assert.equal(csv.status, 0, csv.err);
      for (const [name, way] of Object.entries(ways)) {
        // A link reckoned long waits for Run (the study of the picture too
        // large, 30 s reckoned): it is run by the Run button.
        const page = await open(way, tooLarge ? '' : new URLSearchParams(query).toString());
        if (tooLarge) {
          await fill(page, query);
          await page.click('#run');
        }
        const shown = await outcome(page, 120000);
        assert.equal(shown.problem, '');
        // The table's first 1000 rows, the header besides.
        assert.deepEqual(shown.rows, csv.out.split('\n').filter((line) => line).slice(0, 1001), name);
        assert.equal(await downloaded(page, 'download-csv'), csv.out, name);
        assert.equal(await downloaded(page, 'download-json'), json.out, name);
        if (noPicture) {
          assert.equal(await page.isHidden('#figure'), true);
          assert.equal(await page.textContent('#picture-note'), noPicture);
        } else if (tooLarge) {
          assert.equal(await page.isHidden('#figure'), true);
          assert.match(await page.textContent('#picture-note'), new RegExp(
              '^No picture: a picture of 100000 runs holds up to \\d+(\\.\\d)? MiB at its peak, more ' +
              'than the page gives one \\(64\\.0 MiB\\); the command line draws it: perfektgas ' +
              '--seed=1\\.\\.10 --plot=perfektgas\\.svg -- 0 1\\.\\.10000 1 1\\. The table and the ' +
              'downloads hold every run\\.$'));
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
});

// A run that cannot end while a test looks: a study of a thousand seeds
// of 2147483647 particles each, hours on any machine.
const endless = {count: '2147483647', a: '10', b: '10', c: '10', seed: '1..1000'};
const quick = {count: '1000', a: '10', b: '10', c: '10', seed: '3', precise: true};

describe('stop and progress', () => {
  test('Stop ends a long study at once, and the next run runs', async () => {
    for (const name of ['file', 'isolated']) {
      const page = await open(ways[name]);
      await fill(page, endless);
      await page.click('#run');
      await page.waitForFunction(() => !document.getElementById('stop').disabled);
      // The page answers while the run goes on: a field typed into gets
      // its message from the checker's worker.
      await page.fill('#seed', 'x');
      await page.waitForFunction(() => document.getElementById('seed-message').textContent !== '',
                                 null, {timeout: 3000});
      assert.equal(await page.isEnabled('#stop'), true);
      await page.fill('#seed', '');
      const stopped = Date.now();
      // The Stop button in one, the Escape key in the other.
      if (name === 'file') await page.click('#stop'); else await page.keyboard.press('Escape');
      // "Stopped after N of 1000 runs" once its rows have begun, else "Stopped.".
      await page.waitForFunction(() => /^Stopped/.test(
          document.getElementById('status').textContent), null, {timeout: 2000});
      assert.ok(Date.now() - stopped < 2000);
      assert.equal(await page.isDisabled('#stop'), true);
      assert.equal(await page.isHidden('#report'), true);
      const got = await runThrough(page, quick);
      assert.equal(got.report, expectedReport(quick));
      assert.deepEqual(page.errors, []);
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
  // Stopped, the bar stays where the work stopped.
  const seenMoving = async (page, all) => {
    await page.waitForFunction((total) => window.seen.some(
        ([value, max]) => (total === null || max === total) && value > 0 && value < max),
                               all ?? null, {timeout: 60000});
    await page.click('#stop');
    await page.waitForFunction(() => /^Stopped/.test(document.getElementById('status').textContent));
    const [value, max, last] = await page.evaluate(() => {
      const bar = document.getElementById('progress');
      return [bar.value, bar.max, window.seen.at(-1)];
    });
    assert.ok(value > 0 && value < max, `the bar at ${value} of ${max} once stopped`);
    assert.deepEqual([value, max], last);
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

  test('Stop keeps the rows done, shown and downloadable, the program\'s first rows', async () => {
    // Five thousand small runs, then a thousand of 2147483647 particles
    // each: hours on any machine, whatever the first ones take.
    const values = {count: '1..5,2147483647', a: '1', b: '1', c: '1', seed: '1..1000'};
    for (const [name, summary] of [['isolated', false], ['file', true], ['plain', false]]) {
      const page = await open(ways[name]);
      await fill(page, {...values, summary});
      await page.click('#run');
      await page.waitForFunction(() => document.querySelector('#rows tbody tr') !== null, null,
                                 {timeout: 60000});
      await page.click('#stop');
      const shown = await outcome(page);
      const said = (await page.textContent('#status')).match(summary
        ? /^Stopped after (\d+) of 6000 runs: the table and the downloads hold the (\d+) groups? whose runs were all done\.$/
        : /^Stopped after (\d+) of 6000 runs: the table and the downloads hold them\.$/);
      assert.ok(said, await page.textContent('#status'));
      const runs = Number(said[1]);
      const lines = summary ? Number(said[2]) : runs;
      // The whole groups of the runs done, no more.
      if (summary) assert.equal(lines, Math.floor(runs / 1000), name);
      const args = [...(summary ? ['--summary'] : []), `--seed=${values.seed}`, '--',
                    values.count, values.a, values.b, values.c];
      const csv = await firstLines(['--format=csv', ...args], lines + 1);
      assert.deepEqual(shown.rows, csv.split('\n').slice(0, Math.min(lines, 1000) + 1), name);
      assert.equal(await downloaded(page, 'download-csv'), csv, name);
      assert.equal(await downloaded(page, 'download-json'),
                   await firstLines(['--format=json', ...args], lines), name);
      assert.equal(await page.isHidden('#figure'), true);
      assert.equal(await page.isHidden('#download-svg'), true);
      const [one, many] = summary ? ['group', 'groups'] : ['run', 'runs'];
      assert.equal(await page.textContent('#rows-caption'), (lines > 1000
        ? `The first 1000 of ${lines} ${many}; the downloads hold them all.`
        : `${lines} ${lines === 1 ? one : many}.`) + ' Every value in full, whatever the digits chosen.');
      // And the next run runs.
      assert.equal((await runThrough(page, quick)).report, expectedReport(quick));
      assert.deepEqual(page.errors, [], name);
      await page.close();
    }
  });

  test('a study\'s table shows its first 1000 rows, and says so', async () => {
    const page = await open(ways.plain);
    const got = await runThrough(page, {count: '1..3000', a: '1', b: '1', c: '1', seed: '1'});
    assert.equal(got.rows.length, 1001);
    assert.match(await page.textContent('#rows-caption'), /^The first 1000 of 3000 runs/);
    await page.close();
  });

  test('a full table\'s caption stays as it is while the rows come', async () => {
    // Each change of the caption lays out the table's 1000 rows again,
    // whose garbage the browser collects late: written once when full,
    // once at the end. The captions seen, and the pieces of rows that
    // came once the table was full.
    const page = await open(ways.isolated, '', () => {
      const seen = {captions: [], piecesWhenFull: 0};
      window.perfektgasSeen = seen;
      document.addEventListener('DOMContentLoaded', () => {
        const caption = document.getElementById('rows-caption');
        new MutationObserver(() => seen.captions.push(caption.textContent))
            .observe(caption, {childList: true, characterData: true, subtree: true});
      });
      const handler = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage');
      Object.defineProperty(Worker.prototype, 'onmessage', {
        get() { return handler.get.call(this); },
        set(take) {
          handler.set.call(this, (event) => {
            const full = document.querySelectorAll('#rows tbody tr').length === 1000;
            if (event.data && event.data.kind === 'rows' && full) ++seen.piecesWhenFull;
            return take(event);
          });
        },
      });
    });
    // 10^5 runs: their text some 17 MB, pieces of at most 2 MiB.
    const got = await runThrough(page, {count: '0..999', a: '1..100', b: '1', c: '1', seed: ''});
    assert.equal(got.rows.length, 1001);
    const seen = await page.evaluate(() => window.perfektgasSeen);
    assert.ok(seen.piecesWhenFull >= 2, JSON.stringify(seen));
    const tail = ' Every value in full, whatever the digits chosen.';
    const full = seen.captions.indexOf('The first 1000 runs; the downloads will hold them all.' + tail);
    assert.ok(full >= 0, JSON.stringify(seen.captions));
    assert.deepEqual(seen.captions.slice(full + 1),
                     ['The first 1000 of 100000 runs; the downloads hold them all.' + tail]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('the page for everyone', () => {
  test('axe-core finds no serious or critical violation, run or not', async () => {
    for (const query of ['', 'count=1000&a=10&b=10&c=10',
                         'count=10..1000..x10&a=1,2&b=1&c=1&seed=1..2', 'count=x&a=10&b=10&c=10']) {
      const page = await open(ways.plain, query);
      if (query) await outcome(page);
      // A single run's panel and picture, a particle shown and one refused.
      if (await page.isVisible('#inside')) {
        await inside(page);
        await showParticle(page, '999');
        await particleShown(page, 999);
        await showParticle(page, '1000');
        await page.waitForFunction(() => document.getElementById('particle-message').textContent);
      }
      // Evaluated from outside: the page's policy refuses an added script.
      await page.evaluate(axeSource);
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

// Counts the evaluates the page's workers work on at once (one posted,
// its result, failure or the worker's end not yet come): the most is kept
// in window.mostRuns.
function countRuns() {
  const Original = Worker;
  window.runs = 0;
  window.mostRuns = 0;
  window.Worker = class extends Original {
    constructor(...args) {
      super(...args);
      this.running = false;
      this.addEventListener('message', (event) => {
        if (this.running && ['result', 'failed'].includes(event.data.kind)) this.done();
      });
    }
    done() {
      this.running = false;
      --window.runs;
    }
    postMessage(message, ...rest) {
      if (message && message.kind === 'evaluate') {
        this.running = true;
        window.mostRuns = Math.max(window.mostRuns, ++window.runs);
      }
      return super.postMessage(message, ...rest);
    }
    terminate() {
      if (this.running) this.done();
      return super.terminate();
    }
  };
}

// The built page copied, so that its files can be taken away and put back.
function copySite() {
  const folder = mkdtempSync(join(tmpdir(), 'perfektgas-site-'));
  cpSync(site, folder, {recursive: true});
  return folder;
}
const notRunning = (page) => page.waitForFunction(() =>
  document.getElementById('stop').disabled &&
  document.getElementById('status').textContent !== 'Running…', null, {timeout: 20000});

describe('never hangs, never dies', () => {
  test('the policy holds every way: nothing added runs, nothing of the page is refused', async () => {
    for (const [name, way] of Object.entries(ways)) {
      const page = await open(way, 'count=10..1000..x10&a=1,2&b=1&c=1&seed=1..2', () => {
        window.refused = [];
        document.addEventListener('securitypolicyviolation', (event) =>
          window.refused.push(`${event.violatedDirective} ${event.blockedURI}`));
      });
      const shown = await outcome(page);
      assert.equal(shown.problem, '', name);
      const added = await page.evaluate(() => new Promise((resolve) => {
        const script = document.createElement('script');
        script.textContent = 'window.added = true;';
        document.head.appendChild(script);
        const picture = new Image();
        picture.onload = () => resolve(['loaded', window.added === true]);
        picture.onerror = () => resolve(['refused', window.added === true]);
        picture.src = 'https://example.invalid/x.png';
      }));
      assert.deepEqual(added, ['refused', false], name);
      const refused = await page.evaluate(() => window.refused);
      assert.deepEqual(refused.filter((text) => !/^(script-src-elem|img-src) (inline|https:)/.test(text)),
                       [], name);
      assert.deepEqual(page.consoleErrors.filter((text) => !/Content Security Policy/.test(text)),
                       [], name);
      // The server's header is the page's own policy and what only a
      // header can say.
      const meta = await page.getAttribute('meta[http-equiv=Content-Security-Policy]', 'content');
      assert.equal(contentSecurityPolicy, meta + "; frame-ancestors 'none'");
      assert.deepEqual(page.errors, [], name);
      await page.close();
    }
  });

  test('an engine that does not start is shown as such, and Run then tries again', async () => {
    for (const name of ['plain', 'isolated', 'file']) {
      const folder = copySite();
      const server = name === 'file' ? null
        : await serve(folder, {port: 0, isolation: name === 'isolated'});
      const base = server ? `http://127.0.0.1:${server.address().port}/`
        : pathToFileURL(join(folder, 'index.html')).href;
      const missing = name === 'isolated' ? 'engine-threads.wasm' : 'engine-single.js';
      renameSync(join(folder, missing), join(folder, missing + '.away'));
      const page = await open({base});
      await fill(page, quick);
      await page.click('#run');
      const shown = await outcome(page, 20000);
      assert.match(shown.problem, new RegExp(`${missing.replace('.', '\\.')} could not be loaded.*` +
                                             'Reload the page \\(online\\) and Run again\\.$'), name);
      await notRunning(page);
      renameSync(join(folder, missing + '.away'), join(folder, missing));
      const got = await runThrough(page, quick);
      assert.equal(got.report, expectedReport(quick), name);
      assert.deepEqual(page.errors, [], name);
      await page.close();
      server?.close();
      rmSync(folder, {recursive: true, force: true});
    }
  });

  test('once loaded, the page runs with no network: a run stopped, then more runs', async () => {
    for (const isolation of [true, false]) {
      const server = await serve(site, {port: 0, isolation});
      const page = await open({base: `http://127.0.0.1:${server.address().port}/`},
                              'count=100&a=1&b=1&c=1');
      await outcome(page);
      server.closeAllConnections();
      await new Promise((closed) => server.close(closed));
      await fill(page, endless);
      await page.click('#run');
      await page.waitForFunction(() => !document.getElementById('stop').disabled);
      await page.click('#stop');
      const got = await runThrough(page, quick);
      assert.equal(got.report, expectedReport(quick), String(isolation));
      assert.equal(await page.evaluate(() => self.crossOriginIsolated), isolation);
      const query = {count: '1..3', a: '1,2', b: '1', c: '1', seed: '1'};
      const rows = await runThrough(page, query);
      const csv = console_(studyArgs(query, ['--format=csv']));
      assert.deepEqual(rows.rows, csv.out.split('\n').filter((line) => line));
      assert.deepEqual(page.errors, []);
      await page.close();
    }
  });

  test('one run at a time, whatever the clicks, the threaded engine starting or not', async () => {
    for (const name of ['isolated', 'file', 'plain']) {
      // The threaded engine's WebAssembly held back until the first clicks
      // are made: they come while the engine starts.
      let release;
      let asked = false;
      const held = new Promise((resolve) => { release = resolve; });
      const page = await open(ways[name], '', countRuns, (page_) => name === 'isolated' &&
        page_.route('**/engine-threads.wasm', async (route) => {
          asked = true;
          await held;
          await route.continue();
        }));
      // Run twice in one task: a long run.
      await fill(page, endless);
      await page.evaluate(() => {
        const run = document.getElementById('run');
        run.click();
        run.click();
      });
      assert.equal(await page.isEnabled('#stop'), true, name);
      if (name === 'isolated') {
        await page.waitForFunction(() => true);
        assert.equal(asked, true, 'the WebAssembly was never asked for');
        assert.equal(await page.evaluate(() => window.runs), 0);
        release();
      }
      await page.waitForFunction(() => window.runs === 1, null, {timeout: 20000});
      assert.equal(await page.isEnabled('#stop'), true, name);
      // Run again during it, twice, then Stop and Run in one task.
      await page.evaluate(() => {
        const run = document.getElementById('run');
        run.click();
        run.click();
        document.getElementById('stop').click();
        run.click();
      });
      await page.waitForFunction(() => window.runs === 1, null, {timeout: 20000});
      // The quick run last: its outcome is the one shown.
      await fill(page, quick);
      await page.evaluate(() => {
        document.getElementById('run').click();
        document.getElementById('run').click();
      });
      const shown = await outcome(page, 20000);
      assert.equal(shown.report, expectedReport(quick), name);
      await notRunning(page);
      assert.match(await page.textContent('#status'), /^Done /);
      assert.equal(await page.evaluate(() => window.mostRuns), 1, name);
      assert.deepEqual(page.errors, [], name);
      assert.deepEqual(page.consoleErrors, [], name);
      await page.close();
    }
  });

  test('a link runs on opening only when reckoned quick; else it says how long and waits', async () => {
    // Reckoned at 10 ns a particle in each vessel and 300 us a run, run
    // on opening up to 4 s.
    const links = [
      // 2147483647 * 1000 * 10 ns + 1000 * 300 us = 21475 s
      ['count=2147483647&a=1..1000&b=1&c=1&seed=1', 'about 6 hours'],
      // 2147483647 * 1000 seeds * 10 ns = 21475 s; with 1000 runs
      [new URLSearchParams(endless).toString(), 'about 6 hours'],
      // 10^8 * 10 vessels * 10 ns + 10 * 300 us = 10.003 s
      ['count=100000000&a=1..10&b=1&c=1', 'about 10 seconds'],
      // 5 * 10^8 * 10 ns = 5 s
      ['count=500000000&a=10&b=10&c=10', 'about 5 seconds'],
      // 10^6 * 10^4 vessels * 10 ns + 10^4 * 300 us = 103 s
      ['count=1000000&a=1..1000&b=1..10&c=1&seed=', 'about 2 minutes'],
    ];
    for (const [name, way] of Object.entries(ways)) {
      for (const [query, long] of links) {
        const page = await open(way, query, countRuns);
        await page.waitForFunction(() => /^Not run yet/.test(document.getElementById('status').textContent),
                                   null, {timeout: 20000});
        assert.equal(await page.textContent('#status'), `Not run yet: these values would take ${long} ` +
                     'on one thread (less on several). Press Run to run them.', `${name} ${query}`);
        assert.equal(await page.isDisabled('#stop'), true);
        assert.equal(await page.evaluate(() => window.mostRuns), 0);
        const fields = new URLSearchParams(query);
        assert.equal(await page.inputValue('#count'), fields.get('count'));
        assert.equal(await page.inputValue('#a'), fields.get('a'));
        await page.close();
      }
    }
    // A value refused is refused at once, however large the count.
    const refused = await open(ways.plain, 'count=2147483647&a=ten&b=1&c=1');
    assert.equal((await outcome(refused)).problem,
                 console_(['2147483647', 'ten', '1', '1']).err.replace(/^perfektgas: /, '')
                     .replace(/\n$/, '').replace(/; see perfektgas --help$/, ''));
    await refused.close();
    // Just quick enough: 3 * 10^8 * 10 ns + 300 us.
    const page = await open(ways.isolated, 'count=300000000&a=10&b=10&c=10&precise=1');
    const shown = await outcome(page, 120000);
    assert.equal(shown.report, console_(['--precise', '300000000', '10', '10', '10']).out);
    await page.close();
  });
});

describe('what the numbers mean', () => {
  test('a single run: its values spoken, its inputs beside it, marked stale once edited', async () => {
    const page = await open(ways.plain, 'count=1000&a=10&b=10&c=10');
    const shown = await outcome(page);
    const [pressure, temperature, strokes] = console_(['1000', '10', '10', '10']).out
        .split('\n').slice(0, 3).map((line) => line.replace(/^.*: /, ''));
    // The wall guard's verdict too: 1000 particles fly far past a·0.01.
    assert.match(await page.textContent('[role=status]'), new RegExp(
        `^Done \\(\\d+\\.\\d\\d s\\)\\. Pressure ${pressure}, temperature ${temperature}, ` +
        `strokes ${strokes}\\. The wall guard did not hold: the first axis\u2019s terms were ` +
        'dropped\\.$'));
    assert.ok(shown.report.startsWith(`Pressure: ${pressure}\n`));
    assert.equal(await page.textContent('#inputs'), 'Run with count 1000, a 10, b 10, c 10, seed ' +
                 'unseeded (the gas of seed 1), Linux rand() (glibc), six digits.');
    assert.equal(await page.isHidden('#stale'), true);
    // Any field or choice edited: the outcome is no longer the fields'.
    for (const edit of [() => page.fill('#a', '11'), () => page.check('input[value=precise]'),
                        () => page.check('#summary')]) {
      await edit();
      assert.equal(await page.isVisible('#stale'), true);
      await fill(page, {count: '1000', a: '10', b: '10', c: '10', seed: ''});
      assert.equal(await page.isHidden('#stale'), true);
    }
    await page.close();
  });

  test('the unseeded gas is the gas of seed 1, as the seed\'s field says', async () => {
    assert.match(readFileSync(join(site, 'index.html'), 'utf8'),
                 /\(empty: the unseeded gas, that of seed 1\)/);
    const page = await open(ways.plain, 'count=5000&a=1&b=2&c=3&precise=1');
    const unseeded = (await outcome(page)).report;
    const seeded = await runThrough(page, {count: '5000', a: '1', b: '2', c: '3', seed: '1', precise: true});
    assert.equal(unseeded, seeded.report);
    assert.equal(unseeded, expectedReport({count: '5000', a: '1', b: '2', c: '3', seed: '1'}));
    await page.close();
  });

  const pictures = [
    ['count=10..100000..x10&a=1,2,4&b=1&c=1&seed=1..3',
     'against the count of particles (5 values), a curve for each of the 3 values of the first ' +
     'extent a; each point the mean of 3 seeds\' runs, with a band of one standard deviation on ' +
     'either side'],
    ['count=100&a=1&b=1&c=1..2..0.5', 'against the third extent c (3 values)'],
    ['count=100&a=1&b=2..3&c=7,8&seed=4', 'against the second extent b (2 values), a curve for ' +
     'each of the 2 values of the third extent c'],
  ];
  for (const [query, what] of pictures) {
    test(`the picture says what it shows: ${query}`, async () => {
      const page = await open(ways.plain, query);
      await outcome(page);
      assert.equal(await page.getAttribute('#picture', 'alt'), 'Three panels, one above the other: ' +
                   `the pressure, the temperature and the number of strokes ${what}. The table below ` +
                   'holds the same numbers.');
      await page.close();
    });
  }

  test('a study: its runs counted in words that agree, the table\'s digits said', async () => {
    const studies_ = [
      ['count=5&a=1&b=1&c=1&seed=3&summary=1', 'Done: 1 run', '1 group.'],
      ['count=5&a=1&b=1&c=1&seed=3,4&summary=1', 'Done: 2 runs', '1 group.'],
      ['count=5&a=1,2&b=1&c=1&seed=3&precise=1', 'Done: 2 runs', '2 runs.'],
    ];
    for (const [query, done, caption] of studies_) {
      const page = await open(ways.plain, query);
      await outcome(page);
      assert.match(await page.textContent('#status'), new RegExp(`^${done} \\(`), query);
      assert.equal(await page.textContent('#rows-caption'),
                   `${caption} Every value in full, whatever the digits chosen.`, query);
      await page.close();
    }
  });

  test('on a 390 px phone: Run in view among the fields, a running link seen, the picture wide', async () => {
    const page = await browser.context.newPage({viewport: {width: 390, height: 844}});
    await page.setViewportSize({width: 390, height: 844});
    await page.goto(ways.plain.base + '?' + new URLSearchParams({...endless, seed: '1'}));
    const inView = (id) => page.evaluate((which) => {
      const box = document.getElementById(which).getBoundingClientRect();
      return box.top >= 0 && box.bottom <= innerHeight;
    }, id);
    for (const field of ['count', 'c', 'seed']) {
      await page.evaluate((which) => document.getElementById(which).scrollIntoView({block: 'start'}),
                          field);
      assert.equal(await inView('run'), true, field);
    }
    // The link waits for Run; run, the bar in view says that it runs.
    await page.waitForFunction(() => /^Not run yet/.test(document.getElementById('status').textContent));
    await page.click('#run');
    await page.waitForFunction(() => /^Running…/.test(document.getElementById('busy').textContent));
    assert.equal(await inView('busy'), true);
    await page.click('#stop');
    assert.equal(await page.isHidden('#busy'), true);
    await page.goto(ways.plain.base + '?count=10..100000..x10&a=1,2,4&b=1&c=1&seed=1..3');
    await outcome(page);
    const [shown, box] = await page.evaluate(() => [document.getElementById('picture').clientWidth,
                                                    document.getElementById('picture-link').clientWidth]);
    assert.ok(shown >= 640 && box < 390, `${shown} ${box}`);
    await page.close();
  });
});

// The panel under a single run once its gas is drawn: the run state's
// texts by name, its words, the picture's note and how many dots it drew.
async function inside(page, timeout = 60000) {
  await page.waitForFunction(() => document.getElementById('gas-figure').dataset.drawn ||
                                 /^No /.test(document.getElementById('gas-note').textContent),
                             null, {timeout});
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const state = {};
    for (const row of $('state').tBodies[0].rows) state[row.cells[0].textContent] = row.cells[1].textContent;
    return {state, words: $('inside-words').textContent, note: $('gas-note').textContent,
            drawn: $('gas-figure').hidden ? 0 : Number($('gas-figure').dataset.drawn)};
  });
}
// The particle shown: each of r1, v1, v2, r2 by its x, y, z texts.
async function particleShown(page, index) {
  await page.waitForFunction((caption) => document.getElementById('particle-caption').textContent
      .startsWith(caption) && !document.getElementById('particle-shown').hidden,
                             `Particle ${index},`, {timeout: 20000});
  return page.evaluate(() => {
    const parts = {};
    for (const row of document.getElementById('particle-values').tBodies[0].rows) {
      parts[row.cells[0].textContent.slice(0, 2)] = [...row.cells].slice(1).map((cell) => cell.textContent);
    }
    return parts;
  });
}
async function showParticle(page, text) {
  await page.fill('#particle', text);
  await page.press('#particle', 'Enter');
}
// The console's --particles row of `index`, as the page's table holds it.
function consoleParticle(count, index, seed, windows = false) {
  const args = ['--particles', String(index), '--format=csv', ...(seed ? ['--seed', seed] : []),
                '--', count];
  const [header, line] = console_(args, tmpdir(), windows).out.trim().split('\n');
  const texts = line.split(',');
  const names = header.split(',');
  const parts = {};
  for (const part of ['r1', 'v1', 'v2', 'r2']) {
    parts[part] = ['x', 'y', 'z'].map((axis) => texts[names.indexOf(`${part}_${axis}`)]);
  }
  return parts;
}

describe('how a run came out, and its gas', () => {
  // The run state shown by its names, against the console's --state CSV.
  const stateColumns = {t: 't', dlr: 'dlr', ri: 'ri', v: 'v', P1: 'P1', P2: 'P2', P3: 'P3',
                        P: 'pressure', T: 'temperature', nn: 'strokes', guard: 'guard'};
  test('the run state is the console\'s --state, every digit, and the words say the guard\'s verdict', async () => {
    const runs = [
      // the guard fails: 1000 particles fly past a·0.01
      {count: '1000', a: '10', b: '10', c: '10', seed: '7'},
      // the guard holds: three particles in a large vessel
      {count: '3', a: '1000', b: '1000', c: '1000', seed: ''},
      // it fails on c alone
      {count: '3', a: '1000', b: '1000', c: '33', seed: ''},
      // and on a alone, whose bound the console's six digits write as 1e-05
      {count: '3', a: '0.001', b: '1000', c: '1000', seed: ''},
      {count: '65536', a: '1e3', b: '2.5E-2', c: '+7', seed: '4294967295', generator: 'windows'},
      // no particles; an extent of 0 (infinities, not a number)
      {count: '0', a: '10', b: '10', c: '10', seed: '5'},
      {count: '10', a: '0', b: '1', c: '1', seed: '5'},
      {count: '2000000', a: '1e9', b: '1e9', c: '1e9', seed: '12'},
    ];
    const page = await open(ways.plain);
    for (const values of runs) {
      const name = JSON.stringify(values);
      await runThrough(page, {...values, precise: false});
      const got = await inside(page);
      const args = ['--state', '--format=csv', ...(values.seed ? ['--seed', values.seed] : []),
                    '--', values.count, values.a, values.b, values.c];
      const run = console_(args, tmpdir(), values.generator === 'windows');
      const [header, line] = run.out.trim().split('\n');
      const texts = line.split(',');
      const expected = {};
      for (const [shown, column] of Object.entries(stateColumns)) {
        expected[shown] = texts[header.split(',').indexOf(column)];
      }
      assert.deepEqual(got.state, expected, name);
      const held = expected.guard === 'true';
      assert.equal(got.words.startsWith(held ? 'The wall guard held: ' : 'The wall guard did not hold: '),
                   true, `${name}: ${got.words}`);
      assert.equal((await page.textContent('#status')).endsWith(held ? 'The wall guard held.'
        : 'The wall guard did not hold: the first axis\u2019s terms were dropped.'), true, name);
      if (values.c === '33') {
        // The extent it failed on named, and only that one: 0.33 < ri = 0.336...
        assert.match(got.words, /not below c·0\.01 = 0\.33\. So/, name);
      }
      if (values.a === '0.001') {
        assert.match(got.words, /not below a·0\.01 = 1e-05\. So/, name);
      }
      if (values.count === '0') {
        assert.equal(got.note, 'No particles to draw: the gas is empty.');
        assert.equal(got.drawn, 0);
      }
    }
    await page.close();
  });

  test('one particle by hand: its draw, its flight, and the run state it leaves', async () => {
    // glibc's srand(1) draws 1804289383, 846930886, 1681692777 (the
    // velocity: each % 10, plus 1, 1, 2) and 1714636915, 1957747793,
    // 424238335 (the position: each % 5, plus 1, 1, 2). One particle has no
    // pair: v2 is v1, and it flies one step of 0.01.
    const page = await open(ways.plain, 'count=1&a=100&b=100&c=100&seed=1');
    await outcome(page);
    const got = await inside(page);
    const dt = 0.01;
    const v1 = [4, 7, 9];
    const r2 = v1.map((part) => part * dt);
    const ri = Math.sqrt((r2[0] * r2[0] + r2[1] * r2[1]) + r2[2] * r2[2]);
    const t = dt + dt;  // the flight's step, then the pressure's
    const term = (part, across) => 2 * 1 * 1 * part / t / across;
    const [P1, P2, P3] = [term(4, 100 * 100), term(7, 100 * 100), term(9, 100 * 100)];
    const P = (P1 + P2) + P3;
    const T = (((P * 100) * 100) * 100) / ((1 * (6.02 * 1e23)) * (1.38 * 1e-23));
    const numbers = {t, dlr: 0, ri, v: Math.sqrt(16 + 49 + 81), P1, P2, P3, P, T, nn: 0};
    for (const [name, value] of Object.entries(numbers)) {
      assert.equal(Number(got.state[name]), value, name);
    }
    assert.equal(got.state.guard, 'true');  // ri = 0.12... < 100 · 0.01
    assert.match(got.words, /^The wall guard held: the last particle flew ri = 0\.12083 from /);
    assert.equal(got.note, 'The one particle is drawn.');
    assert.equal(got.drawn, 1);
    await showParticle(page, '0');
    assert.deepEqual(await particleShown(page, 0),
                     {r1: ['1', '4', '2'], v1: ['4', '7', '9'], v2: ['4', '7', '9'],
                      r2: r2.map(String)});
    await page.close();
  });

  test('beyond 10,000 particles an even sample, said so; any particle read, sampled or not', async () => {
    for (const [name, way] of Object.entries(ways)) {
      const page = await open(way, 'count=100000000&a=1e9&b=1e9&c=1e9&seed=3');
      await outcome(page, 120000);
      const got = await inside(page);
      // 10^8 / 9999 + 1 = 10002: indices 0, 10002, ... 99,999,996, and the last.
      assert.equal(got.note, 'An even sample of 10,000 of the 100,000,000 particles is drawn: ' +
                   'particles 0, 10,002, 20,004, … (a step of 10,002) and the last. Any ' +
                   'particle\u2019s values can be read below, in the sample or not.', name);
      assert.equal(got.drawn, 10000, name);
      for (const [index, sampled] of [[99999999, true], [99999998, false], [10002 * 777, true],
                                      [12345, false]]) {
        await showParticle(page, String(index));
        assert.deepEqual(await particleShown(page, index), consoleParticle('100000000', index, '3'),
                         `${name} ${index}`);
        assert.equal(await page.textContent('#particle-said'), `Particle ${index}` +
                     (sampled ? ', ringed in the picture' : ', not in the picture\u2019s sample') +
                     ': after the flight at (' + consoleParticle('100000000', index, '3').r2.join(', ') +
                     ').', `${name} ${index}`);
      }
      await page.close();
    }
  });

  test('a dot clicked selects its particle; an index refused says why, as the console does', async () => {
    const page = await open(ways.isolated, 'count=20&a=10&b=10&c=10&seed=9&generator=windows');
    await outcome(page);
    assert.equal((await inside(page)).drawn, 20);
    for (const [panel, index] of [['gas-flown', 7], ['gas-after', 19], ['gas-flown', 0]]) {
      await page.locator('#' + panel).scrollIntoViewIfNeeded();
      const point = await page.evaluate(([id, at]) => window.perfektgasGasPoint(id, at), [panel, index]);
      await page.mouse.click(point.x, point.y);
      assert.deepEqual(await particleShown(page, index), consoleParticle('20', index, '9', true),
                       `${panel} ${index}`);
      assert.equal(await page.inputValue('#particle'), String(index));
    }
    for (const text of ['20', '-1', 'x', '1.5']) {
      await showParticle(page, text);
      const refused = console_(['--particles', text, '--', '20']).err
          .replace(/^perfektgas: /, '').replace(/\n$/, '').replace(/; see perfektgas --help$/, '');
      await page.waitForFunction((message) => document.getElementById('particle-message')
          .textContent === message, refused, {timeout: 20000});
      assert.equal(await page.getAttribute('#particle', 'aria-invalid'), 'true', text);
    }
    // Keyboard alone: Tab from the index reaches Show; Enter there shows it.
    await page.fill('#particle', '3');
    await page.focus('#particle');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'particle-show');
    await page.keyboard.press('Enter');
    assert.deepEqual(await particleShown(page, 3), consoleParticle('20', 3, '9', true));
    assert.equal(await page.getAttribute('#particle', 'aria-invalid'), null);
    // A new run clears the picture and the particle until its own comes.
    await runThrough(page, {count: '5', a: '1', b: '1', c: '1', seed: '2'});
    assert.equal((await inside(page)).drawn, 5);
    assert.equal(await page.isHidden('#particle-shown'), true);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
