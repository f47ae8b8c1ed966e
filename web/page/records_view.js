// The runs the reader read, as a table of the page: one column per run (or,
// with the reader's groups, per group of runs), one row per field and per
// result line, in the order kolvex-report's table has them, with the figures
// as the reader gives them and, after each column but the first, its ratio
// to the first as the table has it.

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

// A figure's ratio to the first column's as kolvex-report's table gives it,
// from the two values (a run's figure, a group's median; as exact as the
// reader's own), "-" where either is missing or the first is 0.
const amount = (figure) => figure?.value ?? figure?.median;
export function ratioToFirst(figure, first) {
  const own = amount(figure);
  const base = amount(first);
  if (own == null || base == null || base === 0) return '-';
  return ratioText(own / base);
}

// The columns of the reader's JSON: with its "groups" (--group) each group
// in the place of its first run, its runs with it, and every other run on
// its own; without them every run.
export function reportColumns(report) {
  const groupOf = new Map();
  for (const group of report.groups ?? []) for (const n of group.runs) groupOf.set(n, group);
  const columns = [];
  const placed = new Set();
  for (const run of report.runs) {
    const group = groupOf.get(run.run);
    if (!group) {
      columns.push({ run });
    } else if (!placed.has(group)) {
      placed.add(group);
      columns.push({ group, runs: group.runs.map((n) => report.runs.find((r) => r.run === n)) });
    }
  }
  return columns;
}

// A group's field: the texts of its runs, each once, in the order met.
function groupField(column, get) {
  const texts = [];
  for (const run of column.runs) {
    const text = get(run) ?? '-';
    if (!texts.includes(text)) texts.push(text);
  }
  return texts.join(', ');
}

// The fields a group has of its own.
const groupFields = {
  Record: (group) => group.records,
  Timing: (group) => group.timing,
};

// A group line's lowest and highest, and its spread with how many of its
// runs hold the figure where not all do, as kolvex-report's table has them.
export function extremesText(line) {
  return line.count ? `${line.lowest_text}\u2013${line.highest_text}` : '-';
}
export function spreadText(line, group) {
  return line.spread_text + (line.count < group.count ? ` (${line.count} of ${group.count})` : '');
}

function cell(document, tag, text, attributes = {}) {
  const e = document.createElement(tag);
  e.textContent = text;
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  return e;
}

// A field the record does not hold shows as the reader's table shows it.
const orDash = (text) => (text == null || text === '' ? '-' : text);

const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

// What the table shows: its runs, and its groups when there are any.
function captionText(runs, columns, groups) {
  if (runs.length === 0) return 'No runs read yet';
  if (groups === 0) return `${plural(runs.length, 'run')}, one column each`;
  return `${plural(runs.length, 'run')} in ${plural(columns.length, 'column')}: ` +
    `${plural(groups, 'group')} of runs of one title and timing (median, lowest\u2013highest, spread), ` +
    `${plural(columns.length - groups, 'run')} on ${columns.length - groups === 1 ? 'its' : 'their'} own`;
}

// A column's head: its number, what is damaged and its title, or a group's
// label.
function headText(column, k) {
  if (!column.group) return `#${k + 1}${column.run.complete ? '' : ' (damaged)'}: ${column.run.title}`;
  const damaged = column.runs.filter((run) => !run.complete).length;
  return `#${k + 1}${damaged ? ` (${damaged} damaged)` : ''}: ${column.group.label}`;
}

// Fills `table` (a <table>) with the runs of the reader's JSON, parsed, and
// its groups where it has them. The lines come in the panel's order, as the
// JSON lists them.
export function fillRecordsTable(table, report) {
  const document = table.ownerDocument;
  table.replaceChildren();
  const runs = report.runs;
  const columns = reportColumns(report);
  const groups = columns.filter((c) => c.group).length;
  const caption = document.createElement('caption');
  caption.textContent = captionText(runs, columns, groups);
  table.append(caption);
  if (runs.length === 0) return;

  const head = document.createElement('thead');
  const headRow = document.createElement('tr');
  headRow.append(cell(document, 'td', ''), cell(document, 'td', ''));
  columns.forEach((column, k) => {
    const th = cell(document, 'th', headText(column, k), { scope: 'col' });
    if (column.run?.reference) th.classList.add('reference');
    if (column.group) th.classList.add('group');
    headRow.append(th);
    if (k > 0) headRow.append(cell(document, 'th', 'vs #1', { scope: 'col', class: 'ratio' }));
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
  for (const [label, get] of fields) {
    addRow(label, '', columns.map((c) => {
      if (!c.group) return get(c.run);
      return groupFields[label] ? groupFields[label](c.group) : groupField(c, get);
    }), 'field');
  }
  if (columns.some((c) => c.group?.note)) addRow('Note', '', columns.map((c) => c.group?.note ?? ''), 'field');
  for (const line of runs[0].figures) {
    const figures = columns.map((c) => (c.group ?? c.run).figures.find((f) => f.line === line.line));
    addRow(line.label, line.unit, figures.map(figureText), 'figure', figures.map((f) => ratioToFirst(f, figures[0])));
    if (groups === 0) continue;
    // Blank, not "-", beside a run on its own, as the reader's table.
    const groupCells = (text) => columns.map((c, k) => (c.group ? text(figures[k], c.group) : ''));
    const blanks = columns.map(() => '');
    addGroupRow(document, body, 'low\u2013high', groupCells(extremesText), blanks);
    addGroupRow(document, body, 'spread', groupCells(spreadText), blanks);
  }
  addRow('DOSBox cycles', '', columns.map((c) => {
    const cycles = (c.group ?? c.run).dosbox_cycles;
    return cycles != null ? `\u2248 ${cycles}` : '-';
  }), 'field');
  table.append(body);
}

// A row under a line for the groups: no label, what it holds in the unit's
// cell, a cell per column (empty beside a run on its own) and empty ratios.
function addGroupRow(document, body, what, values, ratios) {
  const tr = document.createElement('tr');
  tr.className = 'group-line';
  tr.append(cell(document, 'th', '', { scope: 'row' }), cell(document, 'td', what));
  values.forEach((v, k) => {
    tr.append(cell(document, 'td', v));
    if (k > 0) tr.append(cell(document, 'td', ratios[k], { class: 'ratio' }));
  });
  body.append(tr);
}
