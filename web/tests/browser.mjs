// Starting Debian's Chromium (or the one named by PERFEKTGAS_CHROMIUM, or
// found on PATH) headless for the page's tests and benchmark, through
// playwright-core, which never downloads a browser of its own.
import {accessSync, constants, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {delimiter, join} from 'node:path';
import {chromium} from 'playwright-core';

export function chromiumPath() {
  if (process.env.PERFEKTGAS_CHROMIUM) return process.env.PERFEKTGAS_CHROMIUM;
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const path = join(folder, name);
      try {
        accessSync(path, constants.X_OK);
        return path;
      } catch {}
    }
  }
  throw new Error('no chromium on PATH; name one in PERFEKTGAS_CHROMIUM');
}

// A browser in a fresh profile folder, removed again by close().
export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'perfektgas-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--allow-file-access-from-files'];
  // Chromium will not start as root with its sandbox on; the tests' users
  // other than root keep it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(), headless: true, args, acceptDownloads: true,
    chromiumSandbox: process.getuid?.() !== 0,
  });
  const close = async () => {
    await context.close();
    rmSync(profile, {recursive: true, force: true});
  };
  return {context, close};
}
