// The page's worker: it holds one engine and answers the page's messages,
// so that no run ever holds up the page. The page ends a run by ending
// its worker (terminate), at once, and starts another.
//
// Messages from the page:
//   {kind: 'evaluate', request}  a single run or a study (see entry.cpp)
//   {kind: 'check', id, field, text}  one field's message, '' when taken
// and to the page:
//   {kind: 'ready', threads}  the engine is up, with this many threads
//   {kind: 'progress', done, all}  between batches of a run
//   {kind: 'result', result}  what evaluate gave
//   {kind: 'checked', id, field, message}
//   {kind: 'failed', message}  the engine could not start or broke down
'use strict';

// Runs the worker in `scope` on the engine that `makeEngine` promises;
// `threads` is how many threads the engine may use (its pool's size).
function perfektgasWorker(scope, makeEngine, threads) {
  const waiting = [];
  let engine = null;
  const answer = (message) => {
    try {
      if (message.kind === 'check') {
        scope.postMessage({kind: 'checked', id: message.id, field: message.field,
                           message: engine.check(message.field, message.text)});
      } else if (message.kind === 'evaluate') {
        const request = Object.assign({}, message.request, {threads});
        const started = performance.now();
        const result = engine.evaluate(request, (done, all) => {
          scope.postMessage({kind: 'progress', done, all});
          return true;
        });
        // The engine's own time, for the page and its benchmark.
        result.seconds = (performance.now() - started) / 1000;
        result.threads = threads;
        scope.postMessage({kind: 'result', result});
      }
    } catch (error) {
      scope.postMessage({kind: 'failed', message: String(error && error.message || error)});
    }
  };
  scope.onmessage = (event) => {
    if (engine) answer(event.data); else waiting.push(event.data);
  };
  makeEngine().then((made) => {
    engine = made;
    scope.postMessage({kind: 'ready', threads});
    while (waiting.length) answer(waiting.shift());
  }, (error) => {
    scope.postMessage({kind: 'failed', message: 'the engine did not start: ' + error});
  });
}

// Started from its own file (a page from a web server): the engine with
// threads where the page is isolated (SharedArrayBuffer), else the one of
// a single thread. A page opened from a file starts the worker from the
// text of perfektgasWorker instead (page.js).
if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope &&
    !self.perfektgasFromText) {
  // worker.js?single: the engine of one thread whatever the page (for the
  // page's checks of its fields, which need no threads).
  if (self.crossOriginIsolated && !/[?&]single\b/.test(self.location.search)) {
    importScripts('engine-threads.js');
    // A thread per processor: half the engine's pool (web/CMakeLists.txt).
    const threads = Math.max(1, Math.min(64, navigator.hardwareConcurrency || 1));
    // The engine's threads load the engine's file again; in a worker the
    // engine cannot tell its own address, so it is told.
    const engineUrl = new URL('engine-threads.js', self.location.href).href;
    perfektgasWorker(self, () => createEngine({mainScriptUrlOrBlob: engineUrl}), threads);
  } else {
    importScripts('engine-single.js');
    perfektgasWorker(self, () => perfektgasSingleEngine()(), 1);
  }
}
