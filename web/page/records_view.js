// The runs the reader read, as a table of the page: one column per run, one
// row per field and per result line, in the order kolvex-report's table
// has them, with the figures as the reader gives them.

const fields = [
  ['Record', (run) => `${run.file} #${run.record}`],
  ['Date', (run) => run.date],
  ['Start', (run) => run.start],
  ['Stop', (run) => run.stop],
  ['Kolvex version', (run) => run.kolvex_version],
  ['DOS version', (run) => run.dos_version],
  ['Model code', (run) => run.model],
  ['Memory', (run) => (run.memory_kb != null ? `${run.memory_kb} kB` : run.memory_text)],
  ['Equipment', (run) => run.equipment],
  ['Test drive', (run) => (run.test_drive != null ? `${run.test_drive}:` : null)],
  ['Timing', (run) => run.timing],
];

// A figure as the reader's table shows it (its "text": thousands separated,
// "≥" before a lower bound), "-" when the line was not read.
export function figureText(figure) {
  return figure && figure.text != null ? figure.text : '-';
}

function cell(document, tag, text, attributes = {}) {
  const e = document.createElement(tag);
  e.textContent = text;
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  return e;
}

// A field the record does not hold shows as the reader's table shows it.
const orDash = (text) => (text == null || text === '' ? '-' : text);

// Fills `table` (a <table>) with the runs of the reader's JSON, parsed.
// The lines come in the panel's order, as the JSON lists them.
export function fillRecordsTable(table, report) {
  const document = table.ownerDocument;
  table.replaceChildren();
  const runs = report.runs;
  const caption = document.createElement('caption');
  caption.textContent = runs.length === 0 ? 'No runs read yet' :
    `${runs.length} run${runs.length === 1 ? '' : 's'}, one column each`;
  table.append(caption);
  if (runs.length === 0) return;

  const head = document.createElement('thead');
  const headRow = document.createElement('tr');
  headRow.append(cell(document, 'td', ''), cell(document, 'td', ''));
  for (const run of runs) {
    const th = cell(document, 'th', `#${run.run}${run.complete ? '' : ' (damaged)'}: ${run.title}`, { scope: 'col' });
    if (run.reference) th.classList.add('reference');
    headRow.append(th);
  }
  head.append(headRow);
  table.append(head);

  const body = document.createElement('tbody');
  const addRow = (label, unit, values, className) => {
    const tr = document.createElement('tr');
    if (className) tr.className = className;
    tr.append(cell(document, 'th', label, { scope: 'row' }), cell(document, 'td', unit));
    for (const v of values) tr.append(cell(document, 'td', orDash(v)));
    body.append(tr);
  };
  for (const [label, get] of fields) addRow(label, '', runs.map(get), 'field');
  for (const line of runs[0].figures) {
    const figures = runs.map((run) => run.figures.find((f) => f.line === line.line));
    addRow(line.label, line.unit, figures.map(figureText), 'figure');
  }
  addRow('DOSBox cycles', '', runs.map((run) => (run.dosbox_cycles != null ? `\u2248 ${run.dosbox_cycles}` : '-')), 'field');
  table.append(body);
}
