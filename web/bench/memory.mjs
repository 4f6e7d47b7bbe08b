// Where the tab's memory goes in a study of 10^6 runs (count 0..999,
// a 1..1000), the case of make bench-web measured much as it measures it
// (the renderers' resident bytes above rest, after a small study, every
// 100 ms, of the renderers found at the start, where make bench-web finds
// them again every 50 ms): node web/bench/memory.mjs SITE. It says the peak and what is
// left at the end, the page's JavaScript heap, and the rows' messages, the
// bytes of their Blobs and the largest piece. TIMELINE=1 adds the bytes
// above rest as the study goes; MAPS=1 each mapping of the renderers
// whose resident bytes moved by more than 1 MiB (the engine's memory is
// one of them, reserved at INITIAL_MEMORY). A breakdown, not a target:
// bench/README.md has what it found.
import {readFileSync} from 'node:fs';
import {loadavg} from 'node:os';
import {resolve} from 'node:path';
import {serve} from '../serve.mjs';
import {launch} from '../tests/browser.mjs';
import {renderers, residentBytes} from './renderers.mjs';

const site = resolve(process.argv[2]);
const server = await serve(site, {port: 0, isolation: true});
const browser = await launch();
const base = `http://127.0.0.1:${server.address().port}/`;

// Each mapping's resident kB, by pid and its first line.
function maps(pids) {
  const all = new Map();
  for (const pid of pids) {
    let head = '';
    for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
      let m;
      if (/^[0-9a-f]+-[0-9a-f]+ /.test(line)) head = pid + ' ' + line.replace(/\s+/g, ' ');
      else if ((m = /^Rss:\s+(\d+) kB/.exec(line))) all.set(head, Number(m[1]));
    }
  }
  return all;
}
const page = await browser.context.newPage();
await page.addInitScript(() => {
  const tally = {rows: 0, csv: 0, json: 0, largest: 0, messages: 0};
  window.perfektgasTally = tally;
  const setter = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage');
  Object.defineProperty(Worker.prototype, 'onmessage', {
    get() { return setter.get.call(this); },
    set(handler) {
      setter.set.call(this, (event) => {
        const message = event.data;
        ++tally.messages;
        if (message && message.kind === 'rows') {
          ++tally.rows;
          tally.csv += message.csv.size;
          tally.json += message.json.size;
          tally.largest = Math.max(tally.largest, message.csv.size + message.json.size);
        }
        return handler(event);
      });
    },
  });
});
await page.goto(base);
const values = {count: '0..9', a: '1..10', b: '1', c: '1', seed: ''};
for (const [field, text] of Object.entries(values)) await page.fill('#' + field, text);
const run = async () => {
  await page.evaluate(() => { window.perfektgasLast = null; });
  await page.click('#run');
  await page.waitForFunction(() => window.perfektgasLast, null, {timeout: 1200000, polling: 100});
  return page.evaluate(() => window.perfektgasLast);
};
await run();
await page.fill('#count', '0..999');
await page.fill('#a', '1..1000');
// WARM=1: the study itself once before rest is taken, so that what its
// first run leaves (the engine's code optimised, the heaps grown) is
// seen apart.
if (process.env.WARM) await run();
await page.waitForTimeout(2000);
const cdp = await browser.context.newCDPSession(page);
const jsHeap = async () => {
  const {metrics} = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'JSHeapUsedSize').value;
};
await cdp.send('Performance.enable');
const pids = renderers();
const rest = residentBytes(pids);
const restMaps = maps(pids);
const restHeap = await jsHeap();
await page.evaluate(() => Object.assign(window.perfektgasTally, {rows: 0, csv: 0, json: 0, largest: 0, messages: 0}));
let most = rest;
const timeline = [];
const started = Date.now();
const sampler = setInterval(() => {
  const now = residentBytes(pids);
  most = Math.max(most, now);
  timeline.push([(Date.now() - started) / 1000, (now - rest) / 1e6]);
}, 100);
const last = await run();
clearInterval(sampler);
const after = residentBytes(pids);
most = Math.max(most, after);
if (process.env.MAPS) {
  const now = maps(pids);
  for (const [key, rss] of now) {
    const before = restMaps.get(key) || 0;
    if (Math.abs(rss - before) > 1024) console.log(key, 'rss', before, '->', rss, 'kB');
  }
}
const tally = await page.evaluate(() => window.perfektgasTally);
const heapAfter = await jsHeap();
const MB = (x) => (x / 1e6).toFixed(1);
console.log(`load ${loadavg().map((x) => x.toFixed(1)).join(' ')}; ${last.threads} threads, ${last.seconds.toFixed(1)} s`);
console.log(`rest: ${MB(rest)} MB; the page's JavaScript heap ${MB(restHeap)} MB`);
console.log(`at most ${MB(most - rest)} MB above rest`);
console.log(`after: ${MB(after - rest)} MB above rest; the page's JavaScript heap ${MB(heapAfter)} MB`);
console.log(`messages ${tally.messages}, rows pieces ${tally.rows}, csv ${MB(tally.csv)} MB, json ${MB(tally.json)} MB, largest piece ${MB(tally.largest)} MB`);
if (process.env.TIMELINE) for (const t of timeline) console.log(t.map((x) => x.toFixed(1)).join(' '));
await browser.close();
server.close();
