// The runs the reader read, as a table of the page: one column per run, one
// row per field and per result line, in the order kolvex-report's table
// has them, with the figures as the reader gives them and, after each run
// but the first, its ratio to the first run as the table has it.

import { ratioText } from './ratio_text.js';

// The day of the year the record's date ends with: the reader's
// "day_of_year" where its JSON has one (a number, or null when the date
// holds none), else the number that ends the date's text.
function dayOfYear(run) {
  if ('day_of_year' in run) return run.day_of_year;
  const m = /\s(\d{1,3})$/.exec(run.date ?? '');
  return m ? Number(m[1]) : null;
}

// The date as Kolvex writes it ("Mon Jan  4 2027   4"), its last number
// labelled for what it is: "Mon Jan  4 2027 (day 4 of the year)".
export function dateText(run) {
  const day = dayOfYear(run);
  if (day == null || run.date == null) return run.date;
  const m = /^(.*\S)\s+0*(\d{1,3})$/.exec(run.date);
  const date = m && Number(m[2]) === day ? m[1] : run.date;
  return `${date} (day ${day} of the year)`;
}

const fields = [
  ['Record', (run) => `${run.file} #${run.record}`],
  ['Date', dateText],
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

// A figure's ratio to the first run's as kolvex-report's table gives it,
// from the two values (as exact as the reader's own), "-" where either is
// missing or the first is 0.
export function ratioToFirst(figure, first) {
  if (figure?.value == null || first?.value == null || first.value === 0) return '-';
  return ratioText(figure.value / first.value);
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
  runs.forEach((run, k) => {
    const th = cell(document, 'th', `#${run.run}${run.complete ? '' : ' (damaged)'}: ${run.title}`, { scope: 'col' });
    if (run.reference) th.classList.add('reference');
    headRow.append(th);
    if (k > 0) headRow.append(cell(document, 'th', `vs #${runs[0].run}`, { scope: 'col', class: 'ratio' }));
  });
  head.append(headRow);
  table.append(head);

  const body = document.createElement('tbody');
  // values: a cell per run; ratios: one per run after the first, or none.
  const addRow = (label, unit, values, className, ratios = null) => {
    const tr = document.createElement('tr');
    if (className) tr.className = className;
    tr.append(cell(document, 'th', label, { scope: 'row' }), cell(document, 'td', unit));
    values.forEach((v, k) => {
      tr.append(cell(document, 'td', orDash(v)));
      if (k > 0) tr.append(cell(document, 'td', ratios ? ratios[k] : '', { class: 'ratio' }));
    });
    body.append(tr);
  };
  for (const [label, get] of fields) addRow(label, '', runs.map(get), 'field');
  for (const line of runs[0].figures) {
    const figures = runs.map((run) => run.figures.find((f) => f.line === line.line));
    addRow(line.label, line.unit, figures.map(figureText), 'figure', figures.map((f) => ratioToFirst(f, figures[0])));
  }
  addRow('DOSBox cycles', '', runs.map((run) => (run.dosbox_cycles != null ? `\u2248 ${run.dosbox_cycles}` : '-')), 'field');
  table.append(body);
}
