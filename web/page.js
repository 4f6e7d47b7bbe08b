// The page: its fields and their messages, the link that holds its state,
// and the workers that run the engine (worker.js). Nothing here computes.
'use strict';

(() => {
  const fields = ['count', 'a', 'b', 'c', 'seed'];
  // The most rows the page's table shows; the downloads hold them all.
  const kShownRows = 1000;
  const $ = (id) => document.getElementById(id);
  const form = $('values');
  const runButton = $('run');
  const stopButton = $('stop');
  const progress = $('progress');
  const status = $('status');
  const problemText = $('problem');
  // What kept a run from running, under "Not run:", or nothing.
  const problem = {
    set textContent(text) {
      problemText.textContent = text;
      $('problem-line').hidden = text === '';
    },
  };
  const report = $('report');
  const study = $('study');
  const fromFile = location.protocol === 'file:';

  // A worker with an engine. From a web server, worker.js from its own
  // file; from a file, where a worker may not be started from a file, from
  // the text of the engine of one thread (engine-single.js, one script
  // beside the page) and of perfektgasWorker.
  let singleEngineText = null;
  function loadSingleEngine() {
    if (singleEngineText) return Promise.resolve(singleEngineText);
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'engine-single.js';
      script.onload = () => {
        singleEngineText = String(window.perfektgasSingleEngine);
        resolve(singleEngineText);
      };
      script.onerror = () => reject(new Error('engine-single.js could not be loaded'));
      document.head.appendChild(script);
    });
  }
  // `single`: the engine of one thread even where the page could have threads.
  function startWorker(single) {
    if (!fromFile) return Promise.resolve(new Worker(single ? 'worker.js?single' : 'worker.js'));
    return loadSingleEngine().then((engineText) => {
      const text = 'self.perfektgasFromText = true;\n' + engineText + '\n' +
          String(perfektgasWorker) + '\n' +
          'perfektgasWorker(self, () => perfektgasSingleEngine()(), 1);\n';
      return new Worker(URL.createObjectURL(new Blob([text], {type: 'text/javascript'})));
    });
  }

  // The checker: a worker of its own that says what each field's text
  // would be refused for, also while a run is going on.
  let checker = null;
  let checks = 0;
  const latestCheck = {};
  function check(field) {
    const id = ++checks;
    latestCheck[field] = id;
    if (!checker) {
      checker = startWorker(true).then((worker) => {
        worker.onmessage = (event) => {
          const answer = event.data;
          if (answer.kind !== 'checked' || latestCheck[answer.field] !== answer.id) return;
          showMessage(answer.field, answer.message);
        };
        return worker;
      });
    }
    checker.then((worker) => worker.postMessage({kind: 'check', id, field,
                                                 text: $(field).value}));
  }
  function showMessage(field, message) {
    const input = $(field);
    const shown = $(field + '-message');
    if (shown.textContent !== message) shown.textContent = message;
    if (message) input.setAttribute('aria-invalid', 'true');
    else input.removeAttribute('aria-invalid');
  }
  const timers = {};
  for (const field of fields) {
    $(field).addEventListener('input', () => {
      clearTimeout(timers[field]);
      timers[field] = setTimeout(() => check(field), 250);
    });
  }

  // The page's state, in its link's query and back.
  function state() {
    const values = {};
    for (const field of fields) values[field] = $(field).value;
    values.generator = form.elements.generator.value;
    values.precise = form.elements.digits.value === 'precise';
    values.summary = $('summary').checked;
    return values;
  }
  function query(values) {
    const parameters = new URLSearchParams();
    for (const field of fields) parameters.set(field, values[field]);
    parameters.set('generator', values.generator);
    if (values.precise) parameters.set('precise', '1');
    if (values.summary) parameters.set('summary', '1');
    return parameters.toString();
  }
  const truth = (text) => text !== null && !/^(0|false|no|off)?$/i.test(text);
  function fromQuery() {
    const parameters = new URLSearchParams(location.search);
    let any = false;
    for (const field of fields) {
      if (parameters.has(field)) {
        $(field).value = parameters.get(field);
        any = true;
      }
    }
    if (parameters.has('generator')) {
      const windows = /^(windows|msvcrt|1)$/i.test(parameters.get('generator'));
      form.elements.generator.value = windows ? 'windows' : 'linux';
    }
    if (parameters.has('precise')) {
      form.elements.digits.value = truth(parameters.get('precise')) ? 'precise' : 'six';
    }
    if (parameters.has('summary')) $('summary').checked = truth(parameters.get('summary'));
    return any;
  }
  function link() {
    return location.href.split(/[?#]/)[0] + '?' + query(state());
  }

  // Runs: one worker at a time, kept for the next run once it is done and
  // ended at once by Stop, when another is started in its place. `spare`
  // is the worker the next run takes, its engine starting or started.
  let spare = null;
  let runner = null;  // the worker of the run going on
  let downloads = [];  // object URLs of the last study
  function warm() {
    if (!spare) spare = startWorker(false);
    return spare;
  }
  // Run stays enabled (a run asked for during another replaces it), so
  // that the keyboard's focus is never on a button that goes away; Stop is
  // enabled while a run goes on, and hands its focus to Run when it ends.
  function setRunning(running) {
    if (!running && document.activeElement === stopButton) runButton.focus();
    stopButton.disabled = !running;
    document.getElementById('outcome-section').setAttribute('aria-busy', running ? 'true' : 'false');
  }
  // The run is over: its worker becomes the spare again, or, when it was
  // stopped (`ended`), goes, and a fresh one starts.
  function endRun(ended) {
    const worker = runner;
    runner = null;
    setRunning(false);
    if (!worker) return;
    if (ended) {
      worker.terminate();
      spare = null;
      warm();
    } else {
      spare = Promise.resolve(worker);
    }
  }
  function clearOutcome() {
    problem.textContent = '';
    report.hidden = true;
    report.textContent = '';
    study.hidden = true;
    for (const url of downloads) URL.revokeObjectURL(url);
    downloads = [];
    $('figure').hidden = true;
    $('picture').removeAttribute('src');
    $('picture-note').textContent = '';
    $('rows').tHead.textContent = '';
    $('rows').tBodies[0].textContent = '';
    progress.value = 0;
  }
  function run() {
    if (runner) endRun(true);
    clearOutcome();
    const values = state();
    history.replaceState(null, '', '?' + query(values));
    status.textContent = 'Running…';
    setRunning(true);
    const started = performance.now();
    const request = {
      count: values.count, a: values.a, b: values.b, c: values.c, seed: values.seed,
      generator: values.generator === 'windows' ? 1 : 0,
      precise: values.precise, summary: values.summary, picture: true,
    };
    const taken = warm();
    spare = null;
    const run = {};
    runner = run;  // a placeholder until the worker is there
    taken.then((worker) => {
      if (runner !== run) {
        // Stopped before it began: this worker has nothing to end.
        spare = spare || Promise.resolve(worker);
        return;
      }
      runner = worker;
      worker.onmessage = (event) => {
        const message = event.data;
        if (runner !== worker) return;
        if (message.kind === 'progress') {
          progress.max = message.all || 1;
          progress.value = message.done;
        } else if (message.kind === 'result') {
          endRun(false);
          window.perfektgasLast = message.result;  // for the benchmark and tests
          show(message.result, values, (performance.now() - started) / 1000);
        } else if (message.kind === 'failed') {
          endRun(true);
          status.textContent = '';
          problem.textContent = message.message;
        }
      };
      worker.postMessage({kind: 'evaluate', request});
    }, (error) => {
      runner = null;
      setRunning(false);
      status.textContent = '';
      problem.textContent = String(error.message || error);
    });
    // Every field's message, for the values just run.
    for (const field of fields) check(field);
  }
  function stop() {
    if (!runner) return;
    if (runner.terminate) {
      endRun(true);
    } else {
      runner = null;
      setRunning(false);
    }
    progress.value = 0;
    status.textContent = 'Stopped.';
    runButton.focus();
  }

  function download(id, text, type) {
    const url = URL.createObjectURL(new Blob([text], {type}));
    downloads.push(url);
    $(id).href = url;
    return url;
  }
  function show(result, values, seconds) {
    const took = ' (' + seconds.toFixed(seconds < 10 ? 2 : 1) + ' s)';
    if (result.error !== undefined) {
      status.textContent = '';
      problem.textContent = result.error;
      return;
    }
    progress.max = 1;
    progress.value = 1;
    if (result.report !== undefined) {
      report.textContent = result.report;
      report.hidden = false;
      status.textContent = 'Done' + took + '.';
      return;
    }
    study.hidden = false;
    download('download-csv', result.csv, 'text/csv');
    download('download-json', result.json, 'application/jsonl');
    const lines = result.csv.split('\n').filter((line) => line !== '');
    const header = lines.shift().split(',');
    const head = $('rows').createTHead().insertRow();
    for (const name of header) {
      const cell = document.createElement('th');
      cell.scope = 'col';
      cell.textContent = name;
      head.appendChild(cell);
    }
    const body = $('rows').tBodies[0];
    const fragment = document.createDocumentFragment();
    for (const line of lines.slice(0, kShownRows)) {
      const row = document.createElement('tr');
      for (const text of line.split(',')) {
        const cell = document.createElement('td');
        cell.textContent = text;
        row.appendChild(cell);
      }
      fragment.appendChild(row);
    }
    body.appendChild(fragment);
    const what = values.summary ? 'groups' : 'runs';
    $('rows-caption').textContent = lines.length > kShownRows
      ? `The first ${kShownRows} of ${lines.length} ${what}; the downloads hold them all.`
      : `${lines.length} ${what}`;
    if (result.svg !== undefined) {
      $('picture').src = download('download-svg', result.svg, 'image/svg+xml');
      $('picture-link').href = $('picture').src;
      $('picture').alt = 'Pressure, temperature and strokes of the study against ' +
          'its values; the table below holds the same numbers.';
      $('picture-caption').textContent =
          'The study\u2019s picture, as --plot draws it (select it to open it at full size).';
      $('figure').hidden = false;
      $('download-svg').hidden = false;
    } else {
      $('download-svg').hidden = true;
      $('picture-note').textContent = result.pictureNote ? 'No picture: ' + result.pictureNote : '';
    }
    status.textContent = `Done: ${result.runs} runs${took}.`;
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    run();
  });
  stopButton.addEventListener('click', stop);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && runner) stop();
  });
  $('copy').addEventListener('click', () => {
    const text = link();
    history.replaceState(null, '', '?' + query(state()));
    const copied = () => { status.textContent = 'Link copied: ' + text; };
    const shown = () => { status.textContent = 'The link: ' + text; };
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(text).then(copied, shown);
    } else {
      shown();
    }
  });

  if (fromQuery()) run(); else warm();
})();
