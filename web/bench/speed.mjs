// The page's engine against the program, side by side on this machine:
//   node web/bench/speed.mjs PROGRAM SITE   (make bench-web)
// 1. one thread: 10^8 particles in the page served without the isolation
//    headers (one thread), against the program on one CPU (taskset);
//    the target: the page within 3 times the program's time.
// 2. threads: 2147483647 particles in the isolated page (a thread for each
//    processor the browser offers) against the page's one thread; the
//    target, on 4 processors or more: at least 3 times faster.
// Medians of RUNS runs (default 5; 3 for the largest), the two sides in
// turn, so that a load beside them weighs on both alike; the page's timed
// inside its worker around the engine's call, after a first run that
// also compiles the engine and starts its threads.
import {spawnSync} from 'node:child_process';
import {availableParallelism, loadavg} from 'node:os';
import {resolve} from 'node:path';

import {serve} from '../serve.mjs';
import {launch} from '../tests/browser.mjs';

const [program, site] = process.argv.slice(2).map((path) => resolve(path));
const runs = Number(process.env.RUNS || 5);
const median = (values) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)];

function nativeRun(count, cpu) {
  const started = process.hrtime.bigint();
  const done = spawnSync('taskset', ['-c', String(cpu), program, '--precise', count, '10', '10', '10']);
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
let threads = 1;
for (let i = 0; i < fewer; ++i) {
  const alone = await single.run();
  const together = await all.run();
  if (alone.report !== together.report) {
    say('the reports of one thread and of threads differ'); missed = true;
  }
  singleTimes.push(alone.seconds);
  allTimes.push(together.seconds);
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
await browser.close();
plain.close();
isolated.close();
process.exitCode = missed ? 1 : 0;
