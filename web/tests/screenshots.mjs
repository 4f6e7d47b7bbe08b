// Pictures of the page as a newcomer sees it, for a look by eye:
//   node web/tests/screenshots.mjs SITE FOLDER
// at 1280 and at 390 px wide: a single run with how it came out and its
// gas (a large one sampled, a small one whole), a study with its picture, a
// refusal, a link reckoned long waiting for Run, that link running, and a
// long study stopped with the rows it keeps; each a PNG in FOLDER (NAME-WIDTH.png).
import {mkdirSync} from 'node:fs';
import {join, resolve} from 'node:path';

import {serve} from '../serve.mjs';
import {launch} from './browser.mjs';

const [site, folder] = process.argv.slice(2).map((path) => resolve(path));
mkdirSync(folder, {recursive: true});
const server = await serve(site, {port: 0, isolation: true});
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launch();
const ended = () => {
  const $ = (id) => document.getElementById(id);
  return (!$('report').hidden || !$('study').hidden || $('problem').textContent !== '') &&
      $('stop').disabled;
};
const waiting = () => /^Not run yet/.test(document.getElementById('status').textContent);
const long = 'count=2147483647&a=10&b=10&c=10&seed=7';
const shots = [
  // With its panel, its gas drawn (an even sample) and a particle shown.
  ['run', 'count=1000000&a=10&b=10&c=10&seed=7&precise=1', ended, async (page) => {
    await page.waitForFunction(() => document.getElementById('gas-figure').dataset.drawn);
    await page.fill('#particle', '999999');
    await page.press('#particle', 'Enter');
    await page.waitForFunction(() => !document.getElementById('particle-shown').hidden);
  }],
  // A small gas, whose every particle is drawn, its guard holding.
  ['run-small', 'count=300&a=1e4&b=1e4&c=1e4&seed=2', ended, async (page) => {
    await page.waitForFunction(() => document.getElementById('gas-figure').dataset.drawn);
    await page.locator('#gas-flown').scrollIntoViewIfNeeded();
    const point = await page.evaluate(() => window.perfektgasGasPoint('gas-flown', 150));
    await page.mouse.click(point.x, point.y);
    await page.waitForFunction(() => !document.getElementById('particle-shown').hidden);
  }],
  ['study', 'count=10..100000..x10&a=1,2,4&b=1&c=1&seed=1..8&summary=1', ended],
  ['error', 'count=12.5&a=10&b=ten&c=10&seed=-1', ended],
  ['link-waiting', long, waiting],
  ['link-running', long, waiting, async (page) => {
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('progress').value > 0);
  }],
  // Small gases, then hours of large ones: stopped once rows show.
  ['study-stopped', 'count=1..5,2147483647&a=1&b=1&c=1&seed=1..1000', waiting, async (page) => {
    await page.click('#run');
    await page.waitForFunction(() => document.querySelector('#rows tbody tr') !== null);
    await page.click('#stop');
  }],
];
for (const width of [1280, 390]) {
  const viewport = {width, height: width > 500 ? 900 : 844};
  for (const [name, query, ready, then] of shots) {
    const page = await browser.context.newPage({viewport});
    await page.setViewportSize(viewport);
    await page.goto(base + '?' + query);
    await page.waitForFunction(ready);
    if (then) await then(page);
    await page.waitForTimeout(600);  // the fields' messages and the picture
    // The running link as the screen shows it (the bar at its foot); the
    // rest whole.
    await page.screenshot({path: join(folder, `${name}-${width}.png`), fullPage: name !== 'link-running'});
    await page.close();
  }
}
await browser.close();
server.close();
