// src/web/one_file.js run on files, for test_one_file to hold against
// voska-web's own assembly:
//
//   node one_file_cli.js ONE_FILE_JS DIR
//
// reads DIR/index.html, DIR/style.css and DIR/part-0, part-1, ... (as many
// as there are) and writes DIR/out.html; a refusal is its message on
// stderr and status 1.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const {voska_one_file} = require(path.resolve(process.argv[2]));
const dir = process.argv[3];
const read = (name) => fs.readFileSync(path.join(dir, name), 'latin1');
const parts = [];
while (fs.existsSync(path.join(dir, 'part-' + parts.length))) {
  parts.push(read('part-' + parts.length));
}
let page;
try {
  page = voska_one_file(read('index.html'), read('style.css'), parts);
} catch (e) {
  process.stderr.write(e.message + '\n');
  process.exit(1);
}
fs.writeFileSync(path.join(dir, 'out.html'), page, 'latin1');
