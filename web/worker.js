// The page's worker: it holds one engine and answers the page's messages,
// so that no run ever holds up the page. The page ends a run by ending
// its worker (terminate), at once, and starts another. The page loads
// this file as a script and starts each worker from the text of
// perfektgasWorker and the engine's files it keeps (page.js), so that a
// worker starts without the network once the page is loaded.
//
// Messages from the page:
//   {kind: 'evaluate', request}  a single run or a study (see entry.cpp)
//   {kind: 'check', id, field, text}  one field's message, '' when taken
//   {kind: 'estimate', id, request}  about how many seconds evaluate takes
//   {kind: 'particles', id, request}  a gas's particles (see entry.cpp)
// and to the page:
//   {kind: 'ready', threads}  the engine is up, with this many threads
//   {kind: 'progress', done, all}  between batches of a run
//   {kind: 'rows', csv, json, lines, runs, all, text}  a study's next rows:
//       csv and json Blobs of their bytes, `lines` of them; `runs` of `all`
//       done so far; `text` the CSV's text while the page's table (its
//       request's `shown` rows and the header) is not full
//   {kind: 'result', result}  what evaluate gave (a study's rows before)
//   {kind: 'checked', id, field, message}
//   {kind: 'estimated', id, seconds}
//   {kind: 'particles', id, particles}  what particles gave
//   {kind: 'failed', message}  the engine could not start or broke down
'use strict';

// Runs the worker in `scope` on the engine that `makeEngine` promises;
// `threads` is how many threads the engine may use (its pool's size).
function perfektgasWorker(scope, makeEngine, threads) {
  const waiting = [];
  let engine = null;
  let staging = new Uint8Array(0);
  const staged = (view) => {
    if (staging.length < view.length) staging = new Uint8Array(view.length);
    staging.set(view);
    return staging.subarray(0, view.length);
  };
  const answer = (message) => {
    try {
      if (message.kind === 'check') {
        scope.postMessage({kind: 'checked', id: message.id, field: message.field,
                           message: engine.check(message.field, message.text)});
      } else if (message.kind === 'estimate') {
        scope.postMessage({kind: 'estimated', id: message.id,
                           seconds: engine.estimate(message.request)});
      } else if (message.kind === 'particles') {
        scope.postMessage({kind: 'particles', id: message.id,
                           particles: engine.particles(message.request)});
      } else if (message.kind === 'evaluate') {
        const request = Object.assign({}, message.request, {threads});
        const started = performance.now();
        // The rows' text goes to the page as Blobs, which the browser
        // keeps outside the page's memory, and as text for its table alone.
        let given = 0;  // rows given as text, the header besides
        // piece.csv and piece.json view the engine's memory, which a Blob
        // may not be made of where it is shared (threads): copied into one
        // buffer kept for them all, whose bytes each Blob copies as it is
        // made, so that no piece leaves garbage behind.
        const rows = (piece) => {
          const sent = {kind: 'rows', lines: piece.lines, runs: piece.runs, all: piece.all};
          const csv = staged(piece.csv);
          sent.csv = new Blob([csv]);
          if (given < (request.shown || 0)) {
            sent.text = new TextDecoder().decode(csv);
            given += piece.lines;
          }
          sent.json = new Blob([staged(piece.json)]);
          scope.postMessage(sent);
        };
        const result = engine.evaluate(request, (done, all) => {
          scope.postMessage({kind: 'progress', done, all});
          return true;
        }, rows);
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
  Promise.resolve().then(makeEngine).then((made) => {
    engine = made;
    scope.postMessage({kind: 'ready', threads});
    while (waiting.length) answer(waiting.shift());
  }, (error) => {
    scope.postMessage({kind: 'failed',
                       message: 'the engine did not start: ' + String(error && error.message || error)});
  });
}
