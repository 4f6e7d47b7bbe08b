// The page: its fields and their messages, the link that holds its state,
// and the workers that run the engine (worker.js). Nothing here computes.
'use strict';

(() => {
  const fields = ['count', 'a', 'b', 'c', 'seed'];
  // The most rows the page's table shows; the downloads hold them all.
  const kShownRows = 1000;
  // A link runs on opening when its run is reckoned to take no longer.
  const kQuickSeconds = 4;
  const $ = (id) => document.getElementById(id);
  const form = $('values');
  const runButton = $('run');
  const stopButton = $('stop');
  const progress = $('progress');
  const status = $('status');
  const busy = $('busy');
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
  const withThreads = !fromFile && self.crossOriginIsolated === true;

  // The engine's files, each read once and kept (as text or as a Blob
  // URL): every worker starts from them, so that one started after Stop
  // needs no network. What failed to load is asked for again next time.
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
      script.onerror = () => {
        script.remove();
        reject(new Error('engine-single.js could not be loaded'));
      };
      document.head.appendChild(script);
    });
  }
  const kept = {};
  function keep(name, type) {
    if (!kept[name]) {
      kept[name] = fetch(name).then((response) => {
        if (!response.ok) throw new Error(`${name} could not be loaded (${response.status})`);
        return response.blob();
      }, (error) => {
        throw new Error(`${name} could not be loaded (${error.message})`);
      }).then((blob) => URL.createObjectURL(new Blob([blob], {type})));
      kept[name].catch(() => { delete kept[name]; });
    }
    return kept[name];
  }
  // The Blob URL of a worker's script: the engine of one thread (`single`,
  // also where the page has no threads) or the one with threads.
  const workerUrls = {};
  function workerUrl(single) {
    const which = single || !withThreads ? 'single' : 'threads';
    if (!workerUrls[which]) {
      workerUrls[which] = which === 'single'
        ? loadSingleEngine().then((engineText) => engineText + '\n' +
            String(perfektgasWorker) + '\n' +
            'perfektgasWorker(self, () => perfektgasSingleEngine()(), 1);\n')
        : Promise.all([keep('engine-threads.js', 'text/javascript'),
                       keep('engine-threads.worker.js', 'text/javascript'),
                       keep('engine-threads.wasm', 'application/wasm')])
            .then(([main, thread, wasm]) => `importScripts(${JSON.stringify(main)});\n` +
              String(perfektgasWorker) + '\n' +
              // A thread per processor: half the engine's pool
              // (web/CMakeLists.txt). The engine's threads load its
              // script and its WebAssembly from the kept files.
              'perfektgasWorker(self, () => createEngine({\n' +
              `  mainScriptUrlOrBlob: ${JSON.stringify(main)},\n` +
              `  locateFile: (name) => name.endsWith('.wasm') ? ${JSON.stringify(wasm)} :\n` +
              `      name.endsWith('.worker.js') ? ${JSON.stringify(thread)} : name,\n` +
              '}), Math.max(1, Math.min(64, navigator.hardwareConcurrency || 1)));\n');
      workerUrls[which] = workerUrls[which].then((text) =>
        URL.createObjectURL(new Blob([text], {type: 'text/javascript'})));
      workerUrls[which].catch(() => { delete workerUrls[which]; });
    }
    return workerUrls[which];
  }
  // A worker whose engine is up, or the reason it did not start (the
  // worker then ended).
  function startWorker(single) {
    return workerUrl(single).then((url) => new Promise((resolve, reject) => {
      const worker = new Worker(url);
      const failed = (message) => {
        worker.terminate();
        reject(new Error(message));
      };
      worker.onmessage = (event) => {
        if (event.data.kind === 'ready') {
          worker.onmessage = null;
          worker.onerror = null;
          resolve(worker);
        } else if (event.data.kind === 'failed') {
          failed(event.data.message);
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        failed('the engine did not start: ' + (event.message || 'its worker failed'));
      };
    }));
  }
  const notStarted = (error) =>
    `${error.message || error}. Reload the page (online) and Run again.`;

  // The checker: a worker of its own that says what each field's text
  // would be refused for, and about how long a run would take, also while
  // a run is going on. Its answers go to whoever asked, by their id.
  let checker = null;
  let asked = 0;
  const waitingFor = new Map();
  function ask(message) {
    if (!checker) {
      checker = startWorker(true).then((worker) => {
        worker.onmessage = (event) => {
          const answered = waitingFor.get(event.data.id);
          waitingFor.delete(event.data.id);
          if (answered) answered(event.data);
        };
        return worker;
      });
      checker.catch(() => { checker = null; });
    }
    const id = ++asked;
    return checker.then((worker) => new Promise((resolve) => {
      waitingFor.set(id, resolve);
      worker.postMessage({...message, id});
    }));
  }
  const latestCheck = {};
  function check(field) {
    const mine = {};
    latestCheck[field] = mine;
    ask({kind: 'check', field, text: $(field).value}).then((answer) => {
      if (latestCheck[field] === mine) showMessage(field, answer.message);
    }, () => {});  // a checker that did not start: the run says why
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
  function requestOf(values) {
    return {
      count: values.count, a: values.a, b: values.b, c: values.c, seed: values.seed,
      generator: values.generator === 'windows' ? 1 : 0,
      precise: values.precise, summary: values.summary, picture: true, shown: kShownRows,
    };
  }

  // Runs: one at a time. `current` is the run going on: {values, taken,
  // worker once its evaluate is posted, a study's rows so far}. `spare`
  // is the worker the next run takes, its engine starting or started. A run replaced or stopped
  // before its worker was there leaves that worker to the next; one
  // stopped while its worker works ends the worker, and a fresh one starts.
  let spare = null;
  let current = null;
  let downloads = [];  // object URLs of the last study
  function warm() {
    if (!spare) {
      const starting = startWorker(false);
      spare = starting;
      starting.catch(() => {
        if (spare === starting) spare = null;
      });
    }
    return spare;
  }
  // Run stays enabled (a run asked for during another replaces it), so
  // that the keyboard's focus is never on a button that goes away; Stop is
  // enabled while a run goes on, and hands its focus to Run when it ends.
  function setRunning(running) {
    if (!running && document.activeElement === stopButton) runButton.focus();
    stopButton.disabled = !running;
    busy.hidden = !running;
    busy.textContent = 'Running…';
    $('outcome-section').setAttribute('aria-busy', running ? 'true' : 'false');
  }
  // Ends the run going on: its worker, if it works, ended; if it has not
  // begun, its worker left to the next run.
  function cancel() {
    const run = current;
    current = null;
    if (run && run.worker) {
      run.worker.terminate();
      warm();
    }
  }
  // The run is over with its worker still whole: the worker is the spare.
  function finished(run) {
    current = null;
    if (spare) run.worker.terminate(); else spare = Promise.resolve(run.worker);
    setRunning(false);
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
    $('rows-caption').textContent = '';
    $('downloads').hidden = false;
    shownValues = null;
    $('inputs').hidden = true;
    markStale();
    progress.value = 0;
  }
  function run() {
    linkWaiting = null;
    // A run not yet begun hands its worker on to this one.
    const taken = current && !current.worker ? current.taken : null;
    if (taken) current.handedOn = true;
    cancel();
    clearOutcome();
    const values = state();
    history.replaceState(null, '', '?' + query(values));
    status.textContent = 'Running…';
    setRunning(true);
    const started = performance.now();
    const run = {values, taken: taken || warm(), rows: null};
    if (!taken) spare = null;
    current = run;
    run.taken.then((worker) => {
      if (run.handedOn) return;  // the worker is the run's that replaced it
      if (current !== run) {
        // Stopped, or replaced by one that took another worker, before it
        // began: the worker is the next run's.
        if (spare) worker.terminate(); else spare = Promise.resolve(worker);
        return;
      }
      run.worker = worker;
      const broke = (message) => {
        if (current !== run) return;
        cancel();
        setRunning(false);
        status.textContent = '';
        problem.textContent = message;
      };
      worker.onmessage = (event) => {
        const message = event.data;
        if (current !== run) return;
        if (message.kind === 'progress') {
          progress.max = message.all || 1;
          progress.value = message.done;
          busy.textContent = `Running… ${Math.floor(100 * message.done / (message.all || 1))}%`;
        } else if (message.kind === 'rows') {
          addRows(run, message);
        } else if (message.kind === 'result') {
          finished(run);
          window.perfektgasLast = message.result;  // for the benchmark and tests
          show(message.result, values, (performance.now() - started) / 1000, run.rows);
        } else if (message.kind === 'failed') {
          broke(message.message);
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        broke('the engine broke down: ' + (event.message || 'its worker failed'));
      };
      worker.postMessage({kind: 'evaluate', request: requestOf(values)});
    }, (error) => {
      if (current !== run) return;
      current = null;
      setRunning(false);
      status.textContent = '';
      problem.textContent = notStarted(error);
    });
    // Every field's message, for the values just run.
    for (const field of fields) check(field);
  }
  function stop() {
    if (!current) return;
    const run = current;
    cancel();
    setRunning(false);
    progress.value = 0;
    status.textContent = 'Stopped.';
    // A study keeps the rows done before the Stop, as the console does.
    if (run.rows) showStopped(run.rows, run.values);
    runButton.focus();
  }

  // What the outcome shown was run with, and whether the fields have
  // changed since (the outcome is then marked as not theirs).
  let shownValues = null;
  const generatorName = {linux: 'Linux rand() (glibc)', windows: 'Windows rand() (msvcrt)'};
  function describe(values) {
    const seed = values.seed === '' ? 'unseeded (the gas of seed 1)' : values.seed;
    return `Run with count ${values.count}, a ${values.a}, b ${values.b}, c ${values.c}, ` +
        `seed ${seed}, ${generatorName[values.generator]}, ` +
        (values.precise ? 'precise' : 'six digits') +
        (values.summary ? ', a summary of each group of seeds' : '') + '.';
  }
  function markStale() {
    const stale = shownValues !== null && JSON.stringify(state()) !== JSON.stringify(shownValues);
    $('stale').hidden = !stale;
    $('outcome-section').classList.toggle('stale', stale);
  }
  form.addEventListener('input', markStale);
  form.addEventListener('change', markStale);

  // `parts`: a text, or a list of texts and Blobs.
  function download(id, parts, type) {
    const url = URL.createObjectURL(new Blob(Array.isArray(parts) ? parts : [parts], {type}));
    downloads.push(url);
    $(id).href = url;
    return url;
  }
  const plural = (number, one, many) => `${number} ${number === 1 ? one : many}`;

  // A study's rows as they come (worker.js): the downloads' pieces kept
  // as Blobs, the table's first kShownRows rows shown at once.
  function addRows(run, piece) {
    if (!run.rows) run.rows = {csv: [], json: [], lines: 0, runs: 0, all: piece.all, shown: 0};
    const rows = run.rows;
    rows.csv.push(piece.csv);
    rows.json.push(piece.json);
    rows.lines += piece.lines;
    rows.runs = piece.runs;
    if (piece.text !== undefined) {
      const lines = piece.text.split('\n');
      lines.pop();  // the text ends with a line's end
      const table = $('rows');
      if (!table.tHead || table.tHead.rows.length === 0) {
        const head = table.createTHead().insertRow();
        for (const name of lines.shift().split(',')) {
          const cell = document.createElement('th');
          cell.scope = 'col';
          cell.textContent = name;
          head.appendChild(cell);
        }
      }
      const fragment = document.createDocumentFragment();
      for (const line of lines.slice(0, kShownRows - rows.shown)) {
        const row = document.createElement('tr');
        for (const text of line.split(',')) {
          const cell = document.createElement('td');
          cell.textContent = text;
          row.appendChild(cell);
        }
        fragment.appendChild(row);
      }
      rows.shown += fragment.childNodes.length;
      table.tBodies[0].appendChild(fragment);
    }
    if (rows.lines > 0) showRows(rows, run.values, false);
  }
  // The table and, once the rows are all there (`whole`, or at a Stop),
  // the downloads of the rows so far.
  function showRows(rows, values, whole) {
    study.hidden = false;
    const [one, many] = values.summary ? ['group', 'groups'] : ['run', 'runs'];
    const lines = rows ? rows.lines : 0;
    $('rows-caption').textContent = (lines > kShownRows
      ? `The first ${kShownRows} of ${lines} ${many}; the downloads hold them all.`
      : plural(lines, one, many) + '.') + ' Every value in full, whatever the digits chosen.';
    $('downloads').hidden = !whole;
    if (whole) {
      download('download-csv', rows ? rows.csv : [], 'text/csv');
      download('download-json', rows ? rows.json : [], 'application/jsonl');
    }
  }
  function showStopped(rows, values) {
    status.textContent = `Stopped after ${rows.runs} of ${plural(rows.all, 'run', 'runs')}` +
        (rows.lines === 0 ? '.'
          : values.summary
            ? `: the table and the downloads hold the ${plural(rows.lines, 'group', 'groups')} ` +
              'whose runs were all done.'
            : ': the table and the downloads hold them.');
    if (rows.lines === 0) {
      study.hidden = true;
      return;
    }
    shownValues = values;
    $('inputs').textContent = describe(values);
    $('inputs').hidden = false;
    markStale();
    showRows(rows, values, true);
    $('download-svg').hidden = true;
    $('picture-note').textContent = 'No picture of a study stopped before its end, as the ' +
        'console program draws none.';
  }
  const nameOf = {count: 'the count of particles', a: 'the first extent a',
                  b: 'the second extent b', c: 'the third extent c'};
  // The picture's text alternative, from what the engine says it shows.
  function pictureText(about) {
    const [along, curves] = about.varied;
    let text = 'Three panels, one above the other: the pressure, the temperature and the ' +
        `number of strokes against ${nameOf[along]} (${plural(about.values[0], 'value', 'values')})`;
    if (curves) text += `, a curve for each of the ${about.values[1]} values of ${nameOf[curves]}`;
    if (about.seeds > 1) {
      text += `; each point the mean of ${about.seeds} seeds' runs, with a band of one ` +
          'standard deviation on either side';
    }
    return text + '. The table below holds the same numbers.';
  }
  // Why a study has no picture, in the page's words.
  function noPictureText(about) {
    const varied = about.varied;
    const which = varied.length === 0 ? 'none does'
      : `${varied.length} do: ${varied.slice(0, -1).join(', ')} and ${varied[varied.length - 1]}`;
    return 'No picture: the page draws one when one or two of count, a, b and c have ' +
        `several values, and ${which}. The table and the downloads hold every run.`;
  }
  function show(result, values, seconds, rows) {
    const took = ' (' + seconds.toFixed(seconds < 10 ? 2 : 1) + ' s)';
    if (result.error !== undefined) {
      status.textContent = '';
      problem.textContent = result.error;
      return;
    }
    progress.max = 1;
    progress.value = 1;
    shownValues = values;
    $('inputs').textContent = describe(values);
    $('inputs').hidden = false;
    markStale();
    if (result.report !== undefined) {
      report.textContent = result.report;
      report.hidden = false;
      // The three values, spoken with the rest: each report line's last.
      const [pressure, temperature, strokes] =
          result.report.split('\n').map((line) => line.slice(line.lastIndexOf(' ') + 1));
      status.textContent = `Done${took}. Pressure ${pressure}, temperature ${temperature}, ` +
          `strokes ${strokes}.`;
      return;
    }
    showRows(rows, values, true);
    if (result.svg !== undefined) {
      $('picture').src = download('download-svg', result.svg, 'image/svg+xml');
      $('picture-link').href = $('picture').src;
      $('picture').alt = pictureText(result.pictureAbout);
      $('picture-caption').textContent =
          'The study\u2019s picture, the console program\u2019s own (select it to open it at ' +
          'full size; on a narrow screen, scroll it sideways).';
      $('figure').hidden = false;
      $('download-svg').hidden = false;
    } else {
      $('download-svg').hidden = true;
      $('picture-note').textContent = result.pictureTooLarge !== undefined
        ? `No picture: ${result.pictureTooLarge}. The table and the downloads hold every run.`
        : result.pictureAbout ? noPictureText(result.pictureAbout) : '';
    }
    status.textContent = `Done: ${plural(result.runs, 'run', 'runs')}${took}.`;
  }

  // A link of values runs on opening when its run is reckoned quick;
  // else it waits for Run and says about how long it would take.
  let linkWaiting = null;
  function roughly(seconds) {
    const units = [[86400 * 365, 'year'], [86400, 'day'], [3600, 'hour'], [60, 'minute'],
                   [1, 'second']];
    for (const [size, name] of units) {
      if (seconds >= size || size === 1) {
        const number = Math.max(1, Math.round(seconds / size));
        return `about ${number} ${name}${number === 1 ? '' : 's'}`;
      }
    }
    return '';
  }
  function openLink() {
    const mine = {};
    linkWaiting = mine;
    status.textContent = 'Reckoning how long the link\u2019s run takes…';
    ask({kind: 'estimate', request: requestOf(state())}).then((answer) => {
      if (linkWaiting !== mine) return;
      linkWaiting = null;
      if (answer.seconds <= kQuickSeconds) {
        run();
      } else {
        status.textContent = `Not run yet: these values would take ${roughly(answer.seconds)} ` +
            'on one thread (less on several). Press Run to run them.';
      }
    }, () => {
      if (linkWaiting !== mine) return;
      linkWaiting = null;
      run();  // which says why no engine started
    });
  }
  for (const field of fields) {
    $(field).addEventListener('input', () => {
      if (linkWaiting) {
        linkWaiting = null;
        status.textContent = '';
      }
    });
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    run();
  });
  stopButton.addEventListener('click', stop);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && current) stop();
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

  warm();
  if (fromQuery()) openLink();
})();
