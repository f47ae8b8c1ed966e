// The report reader compiled to WebAssembly (kolvex-reader.js and .wasm
// beside this file): the same reading, table, JSON and chart as
// kolvex-report, on files that never leave the browser.

import createKolvexReader from './kolvex-reader.js';

export async function loadReader() {
  const m = await createKolvexReader();
  const text = (pointer) => m.UTF8ToString(pointer);
  return {
    // files: [{ name, bytes: Uint8Array }], in the order the runs take.
    setFiles(files) {
      m._clearReports();
      for (const { name, bytes } of files) {
        const size = m.lengthBytesUTF8(name) + 1;
        const namePointer = m._malloc(size);
        const bytesPointer = m._malloc(Math.max(bytes.length, 1));
        try {
          m.stringToUTF8(name, namePointer, size);
          m.HEAPU8.set(bytes, bytesPointer);
          m._addReport(namePointer, bytesPointer, bytes.length);
        } finally {
          m._free(bytesPointer);
          m._free(namePointer);
        }
      }
    },
    // group: the runs of one title and timing taken together, as --group.
    json: (references, group) => text(m._reportJson(references ? 1 : 0, group ? 1 : 0)),
    table: (references, width, wide, group) =>
      text(m._reportTable(references ? 1 : 0, width, wide ? 1 : 0, group ? 1 : 0)),
    svg: (references, log, group) => text(m._reportSvg(references ? 1 : 0, log ? 1 : 0, group ? 1 : 0)),
    damage: (references) => text(m._reportDamage(references ? 1 : 0)),
  };
}
