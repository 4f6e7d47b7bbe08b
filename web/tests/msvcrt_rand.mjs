// The Windows C runtime's rand() for the console program on Linux: a
// library built once per test process from msvcrt_rand.c, for LD_PRELOAD,
// so that the program's gas is the one the page draws with "windows".
import {execFileSync} from 'node:child_process';
import {mkdtempSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

let library = null;

// The library's path, built on the first call.
export function msvcrtRand() {
  if (!library) {
    const folder = mkdtempSync(join(tmpdir(), 'perfektgas-msvcrt-'));
    library = join(folder, 'msvcrt_rand.so');
    execFileSync(process.env.CC || 'cc', ['-shared', '-fPIC', '-O2', '-o', library,
                                          new URL('msvcrt_rand.c', import.meta.url).pathname]);
  }
  return library;
}
