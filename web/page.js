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
    hideInside();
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
    // The bar stays where the work stopped, as the rows kept do.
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
  // Sets `element`'s text where it differs: each change lays out again
  // what holds it (the caption its table, some 20 MB for a full table,
  // whose garbage the browser collects late).
  function setText(element, text) {
    if (element.textContent !== text) element.textContent = text;
  }
  // The table and, once the rows are all there (`whole`, or at a Stop),
  // the downloads of the rows so far.
  function showRows(rows, values, whole) {
    study.hidden = false;
    const [one, many] = values.summary ? ['group', 'groups'] : ['run', 'runs'];
    const lines = rows ? rows.lines : 0;
    // While the rows come, a full table's caption stays as it is: the bar
    // says how far the study is.
    setText($('rows-caption'), (lines <= kShownRows ? plural(lines, one, many) + '.'
      : whole ? `The first ${kShownRows} of ${lines} ${many}; the downloads hold them all.`
        : `The first ${kShownRows} ${many}; the downloads will hold them all.`) +
      ' Every value in full, whatever the digits chosen.');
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
  // "How this came out": the run state a single run left, as the console's
  // --state writes it, and in words which terms made the pressure and
  // whether the wall guard held.
  const stateRows = [
    ['t', 't', 'the time reached: 2 × count steps of 0.01, added one at a time'],
    ['dlr', 'dlr', 'the distance of the last pair of the collision pass whose positions differ'],
    ['ri', 'ri', 'how far the last particle flew from the origin; the wall guard\u2019s test'],
    ['v', 'v', 'the last particle\u2019s speed after the collision pass: the strokes\u2019 speed'],
    ['P1', 'P1', 'the sum on the walls across the first axis (area b·c); 0 when the guard drops it'],
    ['P2', 'P2', 'the sum on the walls across the second axis (area a·c)'],
    ['P3', 'P3', 'the sum on the walls across the third axis (area a·b)'],
    ['pressure', 'P', '(P1 + P2) + P3: the pressure'],
    ['temperature', 'T', 'the temperature, from P and the vessel\u2019s volume'],
    ['strokes', 'nn', 'the number of strokes, from the count, v and the volume'],
    ['guard', 'guard', 'whether ri lay below a·0.01, b·0.01 and c·0.01'],
  ];
  // A double in six significant digits, for the words (the table holds
  // every digit), as the console's six digits write it: 0.1, 0.0001 and
  // 1e-05, 212590000 as 2.1259e+08 (the exponent once rounded, below -4 or
  // from the digits up, takes the exponent form).
  function brief(x, digits = 6) {
    if (!Number.isFinite(x)) return Number.isNaN(x) ? 'nan' : x > 0 ? 'inf' : '-inf';
    if (x === 0) return '0';
    const exponent = Math.floor(Math.log10(Math.abs(Number(x.toPrecision(digits)))));
    if (exponent < -4 || exponent >= digits) {
      const [mantissa, power] = x.toExponential(digits - 1).split('e');
      const sign = power[0] === '-' ? '-' : '+';
      const magnitude = power.replace(/^[+-]/, '').padStart(2, '0');
      return `${mantissa.replace(/\.?0+$/, '')}e${sign}${magnitude}`;
    }
    return String(Number(x.toPrecision(digits)));
  }
  const share = (part, whole) => `${(100 * part / whole).toFixed(1)}%`;
  function insideWords(state) {
    const [a, b, c] = state.guardBounds;
    const flew = `the last particle flew ri = ${brief(state.ri)} from the origin`;
    let words;
    if (state.guard) {
      words = `The wall guard held: ${flew}, below a hundredth of every extent ` +
          `(a·0.01 = ${brief(a)}, b·0.01 = ${brief(b)}, c·0.01 = ${brief(c)}), so every ` +
          'particle\u2019s push on the walls of all three axes counts.';
      if (Number.isFinite(state.P) && state.P !== 0) {
        words += ` Of the pressure P = (P1 + P2) + P3 = ${brief(state.P)}, the first axis ` +
            `gave ${share(state.P1, state.P)}, the second ${share(state.P2, state.P)} and the ` +
            `third ${share(state.P3, state.P)}.`;
      }
    } else {
      const missed = [['a', a], ['b', b], ['c', c]].filter(([, bound]) => !(state.ri < bound))
        .map(([name, bound]) => `${name}·0.01 = ${brief(bound)}`);
      words = `The wall guard did not hold: ${flew}, not below ${missed.join(', ')}. So the ` +
          'first axis\u2019s terms were dropped for every particle: P1 kept its start value 0, ' +
          `and the pressure P = ${brief(state.P)} is P2 + P3 alone`;
      words += Number.isFinite(state.P) && state.P !== 0
        ? ` (${share(state.P2, state.P)} and ${share(state.P3, state.P)}).` : '.';
      words += ' A vessel each of whose extents is more than a hundred times ri would keep them.';
    }
    return words + ` The strokes come from the last particle alone, through its speed ` +
        `v = ${brief(state.v)}; t = ${brief(state.t)} is the time after both of the ` +
        'model\u2019s loops over the particles.';
  }
  function showInside(result) {
    const state = result.state;
    const [header, line] = state.csv.trim().split('\n');
    const names = header.split(',');
    const texts = line.split(',');
    const body = $('state').tBodies[0];
    body.textContent = '';
    for (const [column, name, meaning] of stateRows) {
      const row = body.insertRow();
      const head = document.createElement('th');
      head.scope = 'row';
      head.textContent = name;
      row.appendChild(head);
      row.insertCell().textContent = texts[names.indexOf(column)];
      const words = row.insertCell();
      words.className = 'words';
      words.textContent = meaning;
    }
    $('inside-words').textContent = insideWords(state);
    $('inside').hidden = false;
    showGas(result.gas);
  }

  // The picture of the gas: where its particles were drawn (r1) and where
  // they flew to (r2), and their speeds before (v1) and after (v2) the
  // collision pass, of every particle up to kMostDrawn, of an even sample
  // beyond. Each particle is 12 doubles: r1, v1, v2, r2, each x, y, z.
  const kMostDrawn = 10000;
  // The gas shown: {count, seed, generator} of its run, the particles'
  // values and indices and the sample's step, the particle selected
  // (selectedAt) and the speeds drawn.
  let gas = null;
  const speedOf = (values, i, at) => Math.hypot(values[12 * i + at], values[12 * i + at + 1],
                                                values[12 * i + at + 2]);
  // Colours from slow (dark blue) to fast (yellow), told apart without hue
  // too, as their lightness grows.
  const palette = [[68, 1, 84], [59, 82, 139], [33, 145, 140], [94, 201, 98], [253, 231, 37]];
  function colourOf(fraction) {
    const at = Math.min(0.9999, Math.max(0, fraction)) * (palette.length - 1);
    const low = palette[Math.floor(at)];
    const high = palette[Math.floor(at) + 1];
    const part = at - Math.floor(at);
    return `rgb(${low.map((x, k) => Math.round(x + (high[k] - x) * part)).join(',')})`;
  }
  // An axis's number, short: two digits and a power of ten from 10^6, a
  // whole number from 100, else three digits.
  const tick = (x) => Math.abs(x) >= 1e6 ? brief(x, 2)
    : Math.abs(x) >= 100 ? String(Math.round(x)) : brief(x, 3);
  // A panel's frame in `context` (its transform set to the panel's top
  // left corner), `width` by `height` CSS pixels: title, box, axes'
  // numbers and names; and the scale of its axes.
  function drawFrame(context, width, height, xRange, yRange, xName, yName, title) {
    const left = 64;
    const right = 16;
    const top = 26;
    const bottom = 40;
    const [x0, x1] = xRange;
    const [y0, y1] = yRange;
    const plot = {
      context,
      x: (x) => left + (x - x0) / ((x1 - x0) || 1) * (width - left - right),
      y: (y) => height - bottom - (y - y0) / ((y1 - y0) || 1) * (height - top - bottom),
      left, right: width - right, top, bottom: height - bottom,
    };
    context.fillStyle = '#1a1a1a';
    context.strokeStyle = '#8a8a8a';
    context.lineWidth = 1;
    context.font = '13px system-ui, sans-serif';
    context.textAlign = 'left';
    context.fillText(title, left, 17);
    context.strokeRect(left, top, plot.right - left, plot.bottom - top);
    context.textAlign = 'center';
    [x0, (x0 + x1) / 2, x1].forEach((x, at) => {
      context.textAlign = ['left', 'center', 'right'][at];
      context.fillText(tick(x), plot.x(x), plot.bottom + 15);
    });
    context.textAlign = 'center';
    context.fillText(xName, (left + plot.right) / 2, height - 6);
    context.textAlign = 'right';
    for (const y of [y0, (y0 + y1) / 2, y1]) context.fillText(tick(y), left - 4, plot.y(y) + 4);
    context.save();
    context.translate(11, (top + plot.bottom) / 2);
    context.rotate(-Math.PI / 2);
    context.textAlign = 'center';
    context.fillText(yName, 0, 0);
    context.restore();
    return plot;
  }
  // The canvas sized to its box in device pixels and cleared; its context
  // drawing in CSS pixels.
  function sized(canvas) {
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(canvas.clientWidth * ratio);
    canvas.height = Math.round(canvas.clientHeight * ratio);
    const context = canvas.getContext('2d');
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.clearRect(0, 0, canvas.clientWidth, canvas.clientHeight);
    return {context, ratio, width: canvas.clientWidth, height: canvas.clientHeight};
  }
  // Each panel's point of the sample's i-th particle, for drawing it and
  // for finding the dot nearest a click.
  const kOblique = 0.17;
  const panels = {
    // An oblique view of the grid: the third axis (2 to 6) shifts each
    // dot up and to the right, so that its 125 places stand apart.
    'gas-before': (values, i) => [values[12 * i] + kOblique * (values[12 * i + 2] - 2),
                                  values[12 * i + 1] + kOblique * (values[12 * i + 2] - 2)],
    'gas-after': (values, i) => [values[12 * i + 9], values[12 * i + 10]],
    'gas-flown': (values, i) => [gas.indices[i], speedOf(values, i, 9)],
  };
  const plots = {};
  function drawGas() {
    if (!gas || gas.indices.length === 0) return;
    const {values, indices} = gas;
    const n = indices.length;
    const v1 = new Float64Array(n);
    const v2 = new Float64Array(n);
    let fastest = 0;
    const reach = {x: 0, y: 0, far: 0};
    for (let i = 0; i < n; ++i) {
      v1[i] = speedOf(values, i, 3);
      v2[i] = speedOf(values, i, 6);
      fastest = Math.max(fastest, v1[i], v2[i]);
      reach.x = Math.max(reach.x, values[12 * i + 9]);
      reach.y = Math.max(reach.y, values[12 * i + 10]);
      reach.far = Math.max(reach.far, speedOf(values, i, 9));
    }
    const top = fastest || 1;
    const ranges = {
      'gas-before': [[0, 6.5], [0, 6.5], 'x of r1 (z shifts it up and right)',
                     'y of r1', 'Drawn: r1, on the grid'],
      'gas-after': [[0, 1.04 * reach.x || 1], [0, 1.04 * reach.y || 1], 'x of r2', 'y of r2',
                    'After the flight: r2'],
      'gas-flown': [[0, Math.max(1, 1.04 * indices[n - 1])], [0, 1.04 * reach.far || 1],
                    'index k', 'distance |r2|', 'Distance flown in (k+1) steps of 0.01'],
    };
    const radius = n > 2000 ? 1.6 : n > 100 ? 3 : 4.5;
    for (const [id, point] of Object.entries(panels)) {
      const canvas = $(id);
      const {context, width, height} = sized(canvas);
      const plot = drawFrame(context, width, height, ...ranges[id]);
      context.globalAlpha = n > 2000 ? 0.6 : 0.9;
      for (let i = 0; i < n; ++i) {
        const [x, y] = point(values, i);
        context.fillStyle = colourOf((id === 'gas-before' ? v1[i] : v2[i]) / top);
        context.fillRect(plot.x(x) - radius, plot.y(y) - radius, 2 * radius, 2 * radius);
      }
      context.globalAlpha = 1;
      if (gas.selectedAt !== undefined) {
        const [x, y] = point(values, gas.selectedAt);
        context.strokeStyle = '#a4000f';
        context.lineWidth = 2.5;
        context.beginPath();
        context.arc(plot.x(x), plot.y(y), 8, 0, 2 * Math.PI);
        context.stroke();
      }
      plots[id] = plot;
    }
    // The speeds before and after the pass: two histograms on one scale,
    // side by side.
    const bins = 30;
    const counts = [new Array(bins).fill(0), new Array(bins).fill(0)];
    for (let i = 0; i < n; ++i) {
      counts[0][Math.min(bins - 1, Math.floor(v1[i] / top * bins))] += 1;
      counts[1][Math.min(bins - 1, Math.floor(v2[i] / top * bins))] += 1;
    }
    const most = Math.max(...counts[0], ...counts[1]);
    // On a narrow screen (a canvas taller than wide), one above the other.
    const {context, ratio, width, height} = sized($('gas-speeds'));
    const stacked = height > width;
    const [w, h] = stacked ? [width, height / 2] : [width / 2, height];
    [['Speeds drawn: |v1|', 0], ['After the collision pass: |v2|', 1]].forEach(([title, which]) => {
      context.setTransform(ratio, 0, 0, ratio, stacked ? 0 : which * ratio * w,
                           stacked ? which * ratio * h : 0);
      const plot = drawFrame(context, w, h, [0, top], [0, most], 'speed', 'particles', title);
      for (let bin = 0; bin < bins; ++bin) {
        const low = plot.x(bin / bins * top);
        const high = plot.x((bin + 1) / bins * top);
        const y = plot.y(counts[which][bin]);
        context.fillStyle = colourOf((bin + 0.5) / bins);
        context.fillRect(low, y, Math.max(1, high - low - 1), plot.bottom - y);
      }
    });
    gas.speeds = {v1, v2};
  }
  const range = (numbers) => {
    let low = Infinity;
    let high = -Infinity;
    let sum = 0;
    for (const x of numbers) {
      low = Math.min(low, x);
      high = Math.max(high, x);
      sum += x;
    }
    return `${brief(low)} to ${brief(high)}, mean ${brief(sum / numbers.length)}`;
  };
  // The picture in words, for those who cannot see it.
  function gasText() {
    const n = gas.indices.length;
    const {v1, v2} = gas.speeds;
    const which = gas.step === 1 ? (n === 1 ? 'the one particle' : `all ${plainNumber(n)} particles`)
      : `the sample of ${plainNumber(n)} particles`;
    return `Four panels of ${which}, each dot coloured by its speed from dark blue (slow) to ` +
        'yellow (fast). Drawn: the positions r1 on the first two axes lie on the grid of ' +
        'whole numbers 1 to 5 (the third axis, 2 to 6, shifting each dot a little up and to the ' +
        'right): 125 places, many particles sharing each. ' +
        'After the flight: the positions r2 = v2 × (k+1) × 0.01 spread from the origin ' +
        `outward, the later particles farther. Flown: each particle\u2019s distance |r2| ` +
        'against its index k, fans of straight lines whose slopes are the speeds. The ' +
        `speeds drawn (|v1|) run from ${range(v1)}; after the collision pass (|v2|) from ` +
        `${range(v2)}. Select a dot, or type an index below, to read a particle\u2019s values.`;
  }
  const plainNumber = (x) => x.toLocaleString('en-US');
  function showGas(of) {
    const mine = {count: of.count, seed: of.seed, generator: shownValues.generator};
    gas = null;
    $('gas-figure').hidden = true;
    $('particle-shown').hidden = true;
    $('particle-said').textContent = '';
    showParticleMessage('');
    $('gas-note').textContent = 'Drawing the particles…';
    gasAsked = mine;
    particlesOf({indices: '', most: kMostDrawn, text: false}, mine).then((answer) => {
      if (gasAsked !== mine) return;
      if (answer.error !== undefined) {
        $('gas-note').textContent = `No picture of the gas: ${answer.error}.`;
        return;
      }
      const n = answer.indices.length;
      if (n === 0) {
        $('gas-note').textContent = 'No particles to draw: the gas is empty.';
        return;
      }
      gas = {...mine, values: answer.values, indices: answer.indices, step: answer.step};
      const count = Number(answer.indices[n - 1]) + 1;
      $('gas-note').textContent = count === 1 ? 'The one particle is drawn.'
        : answer.step === 1 ? `Every one of the ${plainNumber(count)} particles is drawn.`
        : `An even sample of ${plainNumber(n)} of the ${plainNumber(count)} particles is ` +
          `drawn: particles 0, ${plainNumber(answer.step)}, ${plainNumber(2 * answer.step)}, ` +
          `… (a step of ${plainNumber(answer.step)}) and the last. Any ` +
          'particle\u2019s values can be read below, in the sample or not.';
      $('particle-hint').textContent = `(0 to ${plainNumber(count - 1)}, or select a dot in the ` +
          'picture)';
      $('gas-figure').hidden = false;
      drawGas();
      $('gas-text').textContent = gasText();
      for (const id of Object.keys(panels)) {
        $(id).setAttribute('aria-label', `${panelNames[id]} of the gas; described below`);
      }
      $('gas-speeds').setAttribute('aria-label', 'Histograms of the speeds before and after ' +
          'the collision pass; described below');
      $('gas-figure').dataset.drawn = String(n);
    }, (error) => {
      if (gasAsked === mine) $('gas-note').textContent = `No picture of the gas: ${notStarted(error)}`;
    });
  }
  let gasAsked = null;
  const panelNames = {'gas-before': 'The drawn positions r1',
                      'gas-after': 'The positions r2 after the flight',
                      'gas-flown': 'The distances flown against the index'};
  function particlesOf(asked, of) {
    return ask({kind: 'particles', request: {
      count: of.count, seed: of.seed, generator: of.generator === 'windows' ? 1 : 0,
      indices: asked.indices, most: asked.most || 0, text: asked.text,
    }}).then((answer) => answer.particles);
  }
  function showParticleMessage(message) {
    $('particle-message').textContent = message;
    if (message) $('particle').setAttribute('aria-invalid', 'true');
    else $('particle').removeAttribute('aria-invalid');
  }
  // A particle's values, every digit, as --particles --format=csv writes
  // them, read from the engine whether or not the sample holds it.
  const kShownParticles = 20;
  function selectParticle(text) {
    if (!gas) return;
    const mine = gas;
    const asked = {};
    mine.asking = asked;
    particlesOf({indices: text.trim(), text: true}, mine).then((answer) => {
      if (gas !== mine || mine.asking !== asked) return;
      if (answer.error !== undefined) {
        showParticleMessage(answer.error);
        return;
      }
      showParticleMessage('');
      const lines = answer.csv.trim().split('\n');
      const names = lines.shift().split(',');
      const body = $('particle-values').tBodies[0];
      body.textContent = '';
      const parts = [['r1', 'r1, drawn'], ['v1', 'v1, drawn'], ['v2', 'v2, after the pass'],
                     ['r2', 'r2, after the flight']];
      for (const line of lines.slice(0, kShownParticles)) {
        const texts = line.split(',');
        for (const [part, label] of parts) {
          const row = body.insertRow();
          const head = document.createElement('th');
          head.scope = 'row';
          head.textContent = lines.length > 1 ? `${texts[0]}: ${label}` : label;
          row.appendChild(head);
          for (const axis of ['x', 'y', 'z']) {
            row.insertCell().textContent = texts[names.indexOf(`${part}_${axis}`)];
          }
        }
      }
      const first = lines[0].split(',')[0];
      $('particle-caption').textContent = (lines.length === 1 ? `Particle ${first}` :
        `${lines.length > kShownParticles ? `The first ${kShownParticles} of ` : ''}` +
        `${plural(lines.length, 'particle', 'particles')}`) + ', every digit, as ' +
        '--particles --format=csv writes them.';
      const at = gas.indices.indexOf(Number(first));
      gas.selectedAt = lines.length === 1 && at >= 0 ? at : undefined;
      const [r2x, r2y, r2z] = ['x', 'y', 'z'].map((axis) =>
        lines[0].split(',')[names.indexOf(`r2_${axis}`)]);
      $('particle-said').textContent = lines.length === 1
        ? `Particle ${first}${at >= 0 ? ', ringed in the picture' :
          ', not in the picture\u2019s sample'}: after the flight at (${r2x}, ${r2y}, ${r2z}).`
        : `${lines.length > kShownParticles ? `The first ${kShownParticles} of ` : ''}` +
          `${plural(lines.length, 'particle', 'particles')} shown below.`;
      $('particle-shown').hidden = false;
      drawGas();
    }, (error) => showParticleMessage(notStarted(error)));
  }
  $('particle-form').addEventListener('submit', (event) => {
    event.preventDefault();
    selectParticle($('particle').value);
  });
  // A click selects the particle whose dot is nearest, within a few pixels.
  for (const id of Object.keys(panels)) {
    $(id).addEventListener('click', (event) => {
      const plot = plots[id];
      if (!gas || !plot) return;
      const box = $(id).getBoundingClientRect();
      const x = event.clientX - box.left;
      const y = event.clientY - box.top;
      let best = -1;
      let nearest = 12 * 12;
      for (let i = 0; i < gas.indices.length; ++i) {
        const [px, py] = panels[id](gas.values, i);
        const d = (plot.x(px) - x) ** 2 + (plot.y(py) - y) ** 2;
        if (d < nearest) {
          nearest = d;
          best = i;
        }
      }
      if (best < 0) return;
      $('particle').value = String(gas.indices[best]);
      selectParticle($('particle').value);
    });
  }
  // Where the sample's particle of `index` is drawn on panel `id`, in the
  // window's coordinates (for the tests), or null.
  window.perfektgasGasPoint = (id, index) => {
    const at = gas ? gas.indices.indexOf(index) : -1;
    if (at < 0 || !plots[id]) return null;
    const [x, y] = panels[id](gas.values, at);
    const box = $(id).getBoundingClientRect();
    return {x: box.left + plots[id].x(x), y: box.top + plots[id].y(y)};
  };
  let redraw = null;
  window.addEventListener('resize', () => {
    clearTimeout(redraw);
    redraw = setTimeout(drawGas, 150);
  });
  function hideInside() {
    delete $('gas-figure').dataset.drawn;
    gasAsked = null;
    gas = null;
    $('inside').hidden = true;
    $('gas-figure').hidden = true;
    $('particle-shown').hidden = true;
    $('particle-said').textContent = '';
    $('gas-note').textContent = '';
    $('particle').value = '';
    showParticleMessage('');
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
          `strokes ${strokes}. ` + (result.state.guard ? 'The wall guard held.'
            : 'The wall guard did not hold: the first axis\u2019s terms were dropped.');
      showInside(result);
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
