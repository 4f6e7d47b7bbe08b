// The page's engine against the program, side by side on this machine:
//   node web/bench/speed.mjs PROGRAM SITE   (make bench-web)
// 1. one thread: 10^8 particles in the page served without the isolation
//    headers (one thread), against the program on one CPU (taskset);
//    the target: the page within 3 times the program's time.
// 2. threads: 2147483647 particles in the isolated page (a thread for each
//    processor the browser offers) against the page's one thread; the
//    target, on 4 processors or more: at least 3 times faster.
// Medians of RUNS runs (default 5; 3 for the largest), each timed inside
// the page's worker around the engine's call; the first run of each page
// is left out, as it also compiles the engine.
import {spawnSync} from 'node:child_process';
import {availableParallelism} from 'node:os';
import {resolve} from 'node:path';

import {serve} from '../serve.mjs';
import {launch} from '../tests/browser.mjs';

const [program, site] = process.argv.slice(2).map((path) => resolve(path));
const runs = Number(process.env.RUNS || 5);
const median = (values) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)];

function nativeSeconds(count, cpu) {
  const times = [];
  for (let i = 0; i <= runs; ++i) {
    const started = process.hrtime.bigint();
    const done = spawnSync('taskset', ['-c', String(cpu), program, '--precise', count, '10', '10', '10']);
    if (done.status !== 0) throw new Error(`${program}: ${done.stderr}`);
    if (i > 0) times.push(Number(process.hrtime.bigint() - started) / 1e9);
  }
  return {seconds: median(times), report: String(spawnSync(program, ['--precise', count, '10', '10', '10']).stdout)};
}

async function pageSeconds(browser, base, count, times) {
  const page = await browser.context.newPage();
  await page.goto(base);
  await page.check('input[value=precise]');
  const seconds = [];
  let last;
  for (let i = 0; i <= times; ++i) {
    await page.fill('#count', count);
    await page.evaluate(() => { window.perfektgasLast = null; });
    await page.click('#run');
    await page.waitForFunction(() => window.perfektgasLast, null, {timeout: 600000});
    last = await page.evaluate(() => window.perfektgasLast);
    if (i > 0) seconds.push(last.seconds);
  }
  const report = await page.textContent('#report');
  await page.close();
  return {seconds: median(seconds), threads: last.threads, report};
}

const plain = await serve(site, {port: 0, isolation: false});
const isolated = await serve(site, {port: 0, isolation: true});
const browser = await launch();
const plainBase = `http://127.0.0.1:${plain.address().port}/`;
const isolatedBase = `http://127.0.0.1:${isolated.address().port}/`;
let missed = false;
const say = (line) => console.log(line);

say(`make bench-web: ${availableParallelism()} processors here; medians of ${runs} runs`);
const cpu = Math.max(0, availableParallelism() - 1);
const native = nativeSeconds('100000000', cpu);
const one = await pageSeconds(browser, plainBase, '100000000', runs);
const ratio = one.seconds / native.seconds;
say(`10^8 particles: the program on one CPU ${native.seconds.toFixed(3)} s, ` +
    `the page on one thread ${one.seconds.toFixed(3)} s: ${ratio.toFixed(2)}x ` +
    `(target <= 3x: ${ratio <= 3 ? 'met' : 'MISSED'})`);
if (one.report !== native.report) {
  say('the page\'s report differs from the program\'s'); missed = true;
}
missed ||= ratio > 3;

const largest = '2147483647';
const fewer = Math.max(1, Math.min(runs, 3));
const single = await pageSeconds(browser, plainBase, largest, fewer);
const all = await pageSeconds(browser, isolatedBase, largest, fewer);
const speedup = single.seconds / all.seconds;
say(`2147483647 particles: the page on one thread ${single.seconds.toFixed(3)} s, ` +
    `on ${all.threads} threads ${all.seconds.toFixed(3)} s: ${speedup.toFixed(2)}x faster ` +
    (all.threads >= 4 ? `(target >= 3x: ${speedup >= 3 ? 'met' : 'MISSED'})`
                      : '(fewer than 4 processors: no target)'));
if (all.threads >= 4) missed ||= speedup < 3;
if (single.report !== all.report) {
  say('the reports of one thread and of threads differ'); missed = true;
}
await browser.close();
plain.close();
isolated.close();
process.exitCode = missed ? 1 : 0;
