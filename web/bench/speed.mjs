// The page's engine against the program, side by side on this machine:
//   node web/bench/speed.mjs PROGRAM SITE   (make bench-web)
// 1. one thread: 10^8 particles in the page served without the isolation
//    headers (one thread), against the program on one CPU (taskset);
//    the target: the page within 3 times the program's time.
// 2. threads: 2147483647 particles in the isolated page (a thread for each
//    processor the browser offers) against the page's one thread, the
//    target on 4 processors or more: at least 3 times faster; and against
//    the program on all CPUs, the target: within 3 times its time.
// 3. studies of many small gases, their CSV the program's: 50,000 runs of
//    1000 particles and 524,289 runs of one, the page on one thread against
//    the program on one CPU, and with threads against the program on as
//    many CPUs; the target: within 3 times.
// 4. a study of 10^6 runs (count 0..999, a 1..1000) in the isolated page:
//    its time, and the most the tab's processes (the renderers, the page's
//    workers among them) hold above what they held at rest, sampled every
//    50 ms, against the program's time and peak; the target: the page's
//    within 100 MB more than at rest.
// Medians of RUNS runs (default 5; 3 for the largest and the studies),
// the two sides in turn, so that a load beside them weighs on both alike;
// the page's timed inside its worker around the engine's call, after a
// first run that also compiles the engine and starts its threads.
import {spawnSync} from 'node:child_process';
import {availableParallelism, loadavg} from 'node:os';
import {resolve} from 'node:path';

import {serve} from '../serve.mjs';
import {launch} from '../tests/browser.mjs';
import {renderers, residentBytes} from './renderers.mjs';

const [program, site] = process.argv.slice(2).map((path) => resolve(path));
const runs = Number(process.env.RUNS || 5);
const median = (values) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)];

// The program's run of `count` particles on the CPUs `cpus` names (taskset).
function nativeRun(count, cpus) {
  const started = process.hrtime.bigint();
  const done = spawnSync('taskset', ['-c', String(cpus), program, '--precise', count, '10', '10', '10']);
  if (done.status !== 0) throw new Error(`${program}: ${done.stderr}`);
  return {seconds: Number(process.hrtime.bigint() - started) / 1e9, report: String(done.stdout)};
}

// A page of `base` whose runs of `count` particles (precise) are timed by
// run(): the engine's own time, as its worker measures it.
async function pageRunner(browser, base, count) {
  const page = await browser.context.newPage();
  await page.goto(base);
  await page.check('input[value=precise]');
  await page.fill('#count', count);
  const run = async () => {
    await page.evaluate(() => { window.perfektgasLast = null; });
    await page.click('#run');
    await page.waitForFunction(() => window.perfektgasLast, null, {timeout: 600000});
    const last = await page.evaluate(() => window.perfektgasLast);
    return {seconds: last.seconds, threads: last.threads, report: await page.textContent('#report')};
  };
  await run();  // the engine compiled and its workers started
  return {run, close: () => page.close()};
}

const plain = await serve(site, {port: 0, isolation: false});
const isolated = await serve(site, {port: 0, isolation: true});
const browser = await launch();
const plainBase = `http://127.0.0.1:${plain.address().port}/`;
const isolatedBase = `http://127.0.0.1:${isolated.address().port}/`;
let missed = false;
const say = (line) => console.log(line);

say(`make bench-web: ${availableParallelism()} processors here, load average ` +
    `${loadavg()[0].toFixed(1)}; medians of ${runs} runs, the program's and the page's in turn`);
const cpu = Math.max(0, availableParallelism() - 1);
const one = await pageRunner(browser, plainBase, '100000000');
const nativeTimes = [];
const pageTimes = [];
for (let i = 0; i < runs; ++i) {
  const native = nativeRun('100000000', cpu);
  const page = await one.run();
  if (page.report !== native.report) {
    say('the page\'s report differs from the program\'s'); missed = true;
  }
  nativeTimes.push(native.seconds);
  pageTimes.push(page.seconds);
}
await one.close();
const ratio = median(pageTimes) / median(nativeTimes);
say(`10^8 particles: the program on one CPU ${median(nativeTimes).toFixed(3)} s, ` +
    `the page on one thread ${median(pageTimes).toFixed(3)} s: ${ratio.toFixed(2)}x ` +
    `(target <= 3x: ${ratio <= 3 ? 'met' : 'MISSED'})`);
missed ||= ratio > 3;

const largest = '2147483647';
const fewer = Math.max(1, Math.min(runs, 3));
const single = await pageRunner(browser, plainBase, largest);
const all = await pageRunner(browser, isolatedBase, largest);
const singleTimes = [];
const allTimes = [];
const allNativeTimes = [];
let threads = 1;
for (let i = 0; i < fewer; ++i) {
  const alone = await single.run();
  const native = nativeRun(largest, `0-${availableParallelism() - 1}`);
  const together = await all.run();
  if (alone.report !== together.report || native.report !== together.report) {
    say('the reports of one thread, of threads and of the program differ'); missed = true;
  }
  singleTimes.push(alone.seconds);
  allTimes.push(together.seconds);
  allNativeTimes.push(native.seconds);
  threads = together.threads;
}
await single.close();
await all.close();
const speedup = median(singleTimes) / median(allTimes);
say(`2147483647 particles: the page on one thread ${median(singleTimes).toFixed(3)} s, ` +
    `on ${threads} threads ${median(allTimes).toFixed(3)} s: ${speedup.toFixed(2)}x faster ` +
    (threads >= 4 ? `(target >= 3x: ${speedup >= 3 ? 'met' : 'MISSED'})`
                  : '(fewer than 4 processors: no target)'));
if (threads >= 4) missed ||= speedup < 3;
const againstAll = median(allTimes) / median(allNativeTimes);
say(`2147483647 particles: the program on ${availableParallelism()} CPUs ` +
    `${median(allNativeTimes).toFixed(3)} s, the page on ${threads} threads ` +
    `${median(allTimes).toFixed(3)} s: ${againstAll.toFixed(2)}x ` +
    `(target <= 3x: ${againstAll <= 3 ? 'met' : 'MISSED'})`);
missed ||= againstAll > 3;
// The program's time for a study on CPUs 0 to cpus - 1, its CSV and its
// peak resident memory (kB, from GNU time's %M).
function nativeStudy(args, cpus) {
  const started = process.hrtime.bigint();
  const done = spawnSync('/usr/bin/time', ['-f', '%M', 'taskset', '-c', `0-${cpus - 1}`, program,
                                           '--format=csv', ...args],
                         {maxBuffer: 1 << 30, encoding: 'utf8'});
  if (done.status !== 0) throw new Error(`${program}: ${done.stderr}`);
  return {seconds: Number(process.hrtime.bigint() - started) / 1e9, csv: done.stdout,
          peakKiB: Number(done.stderr.trim().split('\n').pop())};
}
// A page of `base` whose runs of the study `values` are timed by run():
// the engine's own time, the CSV downloaded (when `csv`).
async function studyRunner(base, values) {
  const page = await browser.context.newPage();
  await page.goto(base);
  for (const [field, text] of Object.entries(values)) await page.fill('#' + field, text);
  const run = async (csv = true) => {
    await page.evaluate(() => { window.perfektgasLast = null; });
    await page.click('#run');
    await page.waitForFunction(() => window.perfektgasLast, null, {timeout: 1200000, polling: 100});
    const last = await page.evaluate(() => window.perfektgasLast);
    const text = csv ? await page.evaluate(() =>
      fetch(document.getElementById('download-csv').href).then((response) => response.text())) : '';
    return {seconds: last.seconds, threads: last.threads, runs: last.runs, csv: text};
  };
  return {page, run, close: () => page.close()};
}
// Resident bytes of the browser's renderers, every tab's and its workers'.
const renderersBytes = () => residentBytes(renderers());

const threadsHere = Math.max(1, Math.min(64, availableParallelism()));
const studies = [
  ['50,000 runs of 1000 particles', {count: '1000', a: '1', b: '1', c: '1', seed: '1..50000'}],
  ['524,289 runs of one particle', {count: '1', a: '1', b: '1', c: '1', seed: '1..524289'}],
];
for (const [name, values] of studies) {
  const args = [`--seed=${values.seed}`, '--', values.count, values.a, values.b, values.c];
  for (const [base, cpus] of [[plainBase, 1], [isolatedBase, threadsHere]]) {
    const runner = await studyRunner(base, values);
    await runner.run(false);
    const nativeTimes_ = [];
    const pageTimes_ = [];
    let threads_ = 1;
    for (let i = 0; i < fewer; ++i) {
      const native = nativeStudy(args, cpus);
      const page = await runner.run(i === 0);
      if (i === 0 && page.csv !== native.csv) {
        say(`${name}: the page's CSV differs from the program's`); missed = true;
      }
      nativeTimes_.push(native.seconds);
      pageTimes_.push(page.seconds);
      threads_ = page.threads;
    }
    await runner.close();
    const times = median(pageTimes_) / median(nativeTimes_);
    say(`${name}: the program on ${cpus} CPU${cpus === 1 ? '' : 's'} ${median(nativeTimes_).toFixed(3)} s, ` +
        `the page on ${threads_} thread${threads_ === 1 ? '' : 's'} ${median(pageTimes_).toFixed(3)} s: ` +
        `${times.toFixed(2)}x (target <= 3x: ${times <= 3 ? 'met' : 'MISSED'})`);
    missed ||= times > 3;
  }
}

{
  const values = {count: '0..999', a: '1..1000', b: '1', c: '1', seed: ''};
  const native = nativeStudy(['--', values.count, values.a, values.b, values.c], threadsHere);
  // At rest: the engine started, compiled and its threads at work once,
  // by a small study in the same page.
  const runner = await studyRunner(isolatedBase, {...values, count: '0..9', a: '1..10'});
  await runner.run(false);
  for (const field of ['count', 'a']) await runner.page.fill('#' + field, values[field]);
  await runner.page.waitForTimeout(2000);
  const rest = renderersBytes();
  let most = rest;
  const sampler = setInterval(() => { most = Math.max(most, renderersBytes()); }, 50);
  const page = await runner.run(false);
  clearInterval(sampler);
  most = Math.max(most, renderersBytes());
  // The CSV's bytes, read once the memory is measured.
  const csv = await runner.page.evaluate(() =>
    fetch(document.getElementById('download-csv').href).then((response) => response.text()));
  if (csv !== native.csv) { say('10^6 runs: the page\'s CSV differs from the program\'s'); missed = true; }
  await runner.close();
  const above = (most - rest) / 1e6;
  say(`10^6 runs: the program on ${threadsHere} CPUs ${native.seconds.toFixed(2)} s, ` +
      `${(native.peakKiB / 1024).toFixed(0)} MiB at its peak; the page on ${page.threads} threads ` +
      `${page.seconds.toFixed(1)} s, its renderers ${(rest / 1e6).toFixed(0)} MB at rest and at most ` +
      `${above.toFixed(0)} MB more (target <= 100 MB: ${above <= 100 ? 'met' : 'MISSED'})`);
  missed ||= above > 100;
}

await browser.close();
plain.close();
isolated.close();
process.exitCode = missed ? 1 : 0;
