// The browser's maker under node: how long compiling texgen.wasm takes, and
// making the twelve pictures (each make on a fresh instance, as the page
// does), for texgen's defaults, three scripts with a stand-in font, and a
// photo.  Prints the median and the spread of ROUNDS makes each.
//
//   node bench/maker.js BUILD [PHOTO] [ROUNDS]
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

const build = process.argv[2];
const photo = process.argv[3] ? new Uint8Array(fs.readFileSync(process.argv[3])) : null;
const rounds = Number(process.argv[4] || 9);
vm.runInThisContext(fs.readFileSync(path.join(build, 'web', 'texgen.js'), 'utf8'));
const dir = path.join(build, 'web', 'fonts');
const fonts = fs.readFileSync(path.join(dir, 'order'), 'utf8').trim().split('\n')
    .map((name) => ({name: name, bytes: new Uint8Array(fs.readFileSync(path.join(dir, name)))}));
const wasm = new Uint8Array(fs.readFileSync(path.join(build, 'web', 'texgen.wasm')));

function median(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const t0 = process.hrtime.bigint();
voska_texgen_load(wasm, fonts).then((maker) => {
  console.log('compile and defaults: ' + (Number(process.hrtime.bigint() - t0) / 1e6).toFixed(1) + ' ms');
  const cases = {
    defaults: {},
    scripts: {fin: 'סוף', soredake: 'مع السلامة', lines: [null, null, 'नमस्ते दुनिया']},
  };
  if (photo) {
    cases.photo = {photo: photo};
  }
  for (const name of Object.keys(cases)) {
    const ms = [];
    for (let i = 0; i < rounds; ++i) {
      const t = process.hrtime.bigint();
      const r = maker.make(cases[name]);
      ms.push(Number(process.hrtime.bigint() - t) / 1e6);
      if (!r.ok) {
        throw new Error(name + ': ' + JSON.stringify(r.problems));
      }
    }
    console.log(name + ': median ' + median(ms).toFixed(1) + ' ms, ' + Math.min(...ms).toFixed(1) +
                ' to ' + Math.max(...ms).toFixed(1) + ' over ' + rounds);
  }
});
