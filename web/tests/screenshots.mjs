// Pictures of the page as a newcomer sees it, for a look by eye:
//   node web/tests/screenshots.mjs SITE FOLDER
// a single run, a study with its picture, a refusal, and a phone-sized
// window, each a PNG in FOLDER.
import {mkdirSync} from 'node:fs';
import {join, resolve} from 'node:path';

import {serve} from '../serve.mjs';
import {launch} from './browser.mjs';

const [site, folder] = process.argv.slice(2).map((path) => resolve(path));
mkdirSync(folder, {recursive: true});
const server = await serve(site, {port: 0, isolation: true});
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launch();
const shots = [
  ['run', {width: 1280, height: 900}, 'count=1000000&a=10&b=10&c=10&seed=7&precise=1'],
  ['study', {width: 1280, height: 1400},
   'count=10..100000..x10&a=1,2,4&b=1&c=1&seed=1..8&summary=1'],
  ['error', {width: 1280, height: 900}, 'count=12.5&a=10&b=ten&c=10&seed=-1'],
  ['phone', {width: 390, height: 1500}, 'count=10..1000..x10&a=1,2&b=1&c=1&seed=1..3'],
];
for (const [name, viewport, query] of shots) {
  const page = await browser.context.newPage({viewport});
  await page.setViewportSize(viewport);
  await page.goto(base + '?' + query);
  await page.waitForFunction(() => {
    const $ = (id) => document.getElementById(id);
    return !$('report').hidden || !$('study').hidden || $('problem').textContent !== '';
  });
  await page.waitForTimeout(600);  // the fields' messages and the picture
  await page.screenshot({path: join(folder, name + '.png'), fullPage: true});
  await page.close();
}
await browser.close();
server.close();
