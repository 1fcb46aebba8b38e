// Runs the browser's maker (web/texgen.js over web/texgen.wasm) under node,
// for the tests:
//
//   node maker_driver.js BUILD OUT [--font NAME=PATH]... [--choose NAME]
//        [--fin TEXT] [--soredake TEXT] [--line N=TEXT] [--line-file N=PATH]
//        [--photo PATH] [--explicit-defaults]
//
// The fonts are carried in the order given.  --explicit-defaults gives
// every text that is not given as maker.defaults has it.  Writes each
// picture to OUT/NAME, OUT/problems (a line each: severity, field or "-",
// message, tab-separated), OUT/defaults (fin, soredake and the lines, a line
// each) and OUT/status ("ok" or "failed", and the milliseconds make took).
// Exits 0 whatever texgen said; anything thrown out of make is the maker's
// fault, and ends the driver with status 3.
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

const [build, out, ...args] = process.argv.slice(2);
vm.runInThisContext(fs.readFileSync(path.join(build, 'web', 'texgen.js'), 'utf8'),
                    {filename: 'texgen.js'});

const fonts = [];
const words = {lines: [null, null, null, null, null, null, null, null]};
let explicit = false;
for (let i = 0; i < args.length; ++i) {
  const a = args[i];
  const value = () => {
    if (i + 1 >= args.length) {
      throw new Error('maker_driver: ' + a + ' wants a value');
    }
    return args[++i];
  };
  const numbered = (v) => {
    const m = /^([0-7])=([\s\S]*)$/.exec(v);
    if (!m) {
      throw new Error('maker_driver: ' + a + ' wants N=VALUE');
    }
    return [Number(m[1]), m[2]];
  };
  if (a === '--font') {
    const v = value();
    const at = v.indexOf('=');
    fonts.push({name: v.slice(0, at), bytes: new Uint8Array(fs.readFileSync(v.slice(at + 1)))});
  } else if (a === '--choose') {
    words.font = value();
  } else if (a === '--fin') {
    words.fin = value();
  } else if (a === '--soredake') {
    words.soredake = value();
  } else if (a === '--line') {
    const [n, t] = numbered(value());
    words.lines[n] = t;
  } else if (a === '--line-file') {
    const [n, p] = numbered(value());
    words.lines[n] = fs.readFileSync(p, 'utf8');
  } else if (a === '--photo') {
    words.photo = new Uint8Array(fs.readFileSync(value()));
  } else if (a === '--explicit-defaults') {
    explicit = true;
  } else {
    throw new Error('maker_driver: unknown ' + a);
  }
}

voska_texgen_load(new Uint8Array(fs.readFileSync(path.join(build, 'web', 'texgen.wasm'))), fonts)
    .then((maker) => {
      const d = maker.defaults;
      fs.writeFileSync(path.join(out, 'defaults'), [d.fin, d.soredake].concat(d.lines).join('\n') + '\n');
      if (explicit) {
        words.fin = words.fin === undefined ? d.fin : words.fin;
        words.soredake = words.soredake === undefined ? d.soredake : words.soredake;
        words.lines = words.lines.map((l, i) => l === null ? d.lines[i] : l);
      }
      const t0 = Date.now();
      const r = maker.make(words);
      const ms = Date.now() - t0;
      for (const name of Object.keys(r.pictures)) {
        fs.writeFileSync(path.join(out, name), r.pictures[name]);
      }
      fs.writeFileSync(path.join(out, 'problems'),
                       r.problems.map((p) => [p.severity, p.field === null ? '-' : p.field,
                                              p.message].join('\t') + '\n').join(''));
      fs.writeFileSync(path.join(out, 'status'), (r.ok ? 'ok' : 'failed') + ' ' + ms + '\n');
    })
    .catch((e) => {
      process.stderr.write('maker_driver: ' + (e && e.stack || e) + '\n');
      process.exit(3);
    });
