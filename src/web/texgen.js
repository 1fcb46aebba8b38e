// The maker: texgen's own code, compiled for wasm32 (texgen.wasm), makes the
// show's twelve pictures in the browser, with texgen's rules and messages.
//
//   voska_texgen_load(wasm_bytes, fonts) -> Promise of a maker
//     fonts: [{name, bytes}], the fonts the page carries, in the order
//     texgen tries them for a character the chosen font lacks; the first is
//     the default font.
//   maker.defaults: {fin, soredake, lines: [8 strings]}, texgen's own.
//   maker.make({fin, soredake, lines, photo, font})
//     -> {ok, pictures: {'5.bmp': Uint8Array, ...}, problems: [...]}
//     Each text is a string, or null for texgen's default; lines is an
//     array of 8 such (or null); photo a PNG or JPEG file's bytes, or null
//     for texgen's own landscape; font a carried font's name, or null.
//     A problem is {field, severity, message}: field 'fin', 'soredake',
//     'line0' to 'line7', 'photo', 'font' or null; severity 'error' (what
//     stopped the run, the last of its messages) or 'warning' (the rest:
//     texgen's warnings and its notes on stand-in fonts); message the line
//     texgen printed.
//
// Each make runs on a fresh instance of the module, so a run that traps (a
// damaged photo or no memory left, where C's longjmp and C++'s exceptions
// are not to be had in wasm32) leaves nothing behind; texgen has said why
// on stderr before it trapped.  Needs wasi.js (voska_wasi) before it.
'use strict';

function voska_texgen_load(wasm_bytes, fonts) {
  const names = new Set();
  for (const f of fonts) {
    if (typeof f.name !== 'string' || f.name === '' || f.name === '.' || f.name === '..' ||
        f.name.includes('/') ||
        f.name === voska_texgen_photo || names.has(f.name) || !(f.bytes instanceof Uint8Array)) {
      return Promise.reject(new TypeError('voska_texgen_load: each font wants a name of its ' +
                                          'own (no "/", not "' + voska_texgen_photo +
                                          '") and bytes as a Uint8Array'));
    }
    names.add(f.name);
  }
  if (fonts.length === 0) {
    return Promise.reject(new TypeError('voska_texgen_load: no font'));
  }
  return WebAssembly.compile(wasm_bytes).then((module) => {
    const maker = {module: module, fonts: fonts.slice()};
    const run = voska_texgen_instance(maker);
    maker.defaults = {
      fin: run.string(run.e.maker_get(0)),
      soredake: run.string(run.e.maker_get(1)),
      lines: [2, 3, 4, 5, 6, 7, 8, 9].map((f) => run.string(run.e.maker_get(f))),
    };
    maker.make = (words) => voska_texgen_make(maker, words);
    return maker;
  });
}

// The photo's name in the module's folder, as texgen's messages show it.
const voska_texgen_photo = 'photo';
// Texts are cut to this many bytes before they go in: texgen refuses
// anything over 4096 bytes with the same words however long it is.
const voska_texgen_text_cap = 65536;

// A fresh instance, its folder holding the fonts (and the photo when
// given), its stderr lines gathered in lines.
function voska_texgen_instance(maker, photo) {
  const files = new Map();
  for (const f of maker.fonts) {
    files.set(f.name, f.bytes);
  }
  if (photo) {
    files.set(voska_texgen_photo, photo);
  }
  const lines = [];
  let memory = null;
  const utf8 = new TextDecoder('utf-8');
  const wasi = voska_wasi(() => memory.buffer, files, {}, (fd, text) => {
    // wasi.js hands on each byte as a character: back to bytes, then UTF-8.
    const b = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) {
      b[i] = text.charCodeAt(i);
    }
    lines.push(utf8.decode(b));
  });
  const instance = new WebAssembly.Instance(maker.module, {wasi_snapshot_preview1: wasi});
  const e = instance.exports;
  memory = e.memory;
  e._initialize();

  function put(s, call) {
    const b = new TextEncoder().encode(s).subarray(0, voska_texgen_text_cap);
    const p = e.maker_alloc(b.length);
    new Uint8Array(memory.buffer).set(b, p);
    const r = call(p, b.length);
    e.maker_free(p);
    return r;
  }
  return {
    e: e,
    lines: lines,
    put: put,
    // A NUL-terminated string of the module's.
    string(p) {
      const m = new Uint8Array(memory.buffer);
      let end = p;
      while (m[end] !== 0) {
        ++end;
      }
      return utf8.decode(m.slice(p, end));
    },
    bytes(p, n) {
      return new Uint8Array(memory.buffer).slice(p, p + n);
    },
  };
}

// The field that a message of texgen's names, from the words before its
// first ': '.
function voska_texgen_field(line, font_names) {
  const s = line.replace(/^texgen: /, '').replace(/^warning: /, '');
  const what = s.includes(': ') ? s.slice(0, s.indexOf(': ')) : '';
  if (what === 'fin caption') {
    return 'fin';
  }
  if (what === 'soredake caption') {
    return 'soredake';
  }
  const m = /^line ([0-7])$/.exec(what);
  if (m) {
    return 'line' + m[1];
  }
  if (what === voska_texgen_photo) {
    return 'photo';
  }
  if (font_names.has(what)) {
    return 'font';
  }
  return null;
}

function voska_texgen_make(maker, words) {
  words = words || {};
  const text = (v, what) => {
    if (v === null || v === undefined || typeof v === 'string') {
      return v;
    }
    throw new TypeError('maker.make: ' + what + ' wants a string or null');
  };
  const fin = text(words.fin, 'fin');
  const soredake = text(words.soredake, 'soredake');
  const lines = words.lines === null || words.lines === undefined ? [] : words.lines;
  if (!Array.isArray(lines) || lines.length > 8) {
    throw new TypeError('maker.make: lines wants an array of 8 strings or nulls');
  }
  lines.forEach((l, i) => text(l, 'line' + i));
  const photo = words.photo === undefined ? null : words.photo;
  if (photo !== null && !(photo instanceof Uint8Array)) {
    throw new TypeError('maker.make: photo wants a Uint8Array or null');
  }
  const font = text(words.font, 'font') || maker.fonts[0].name;

  const run = voska_texgen_instance(maker, photo);
  const e = run.e;
  for (const f of maker.fonts) {
    run.put(f.name, e.maker_ship);
  }
  run.put(font, e.maker_font);
  if (photo) {
    run.put(voska_texgen_photo, e.maker_photo);
  }
  [fin, soredake].concat(lines).forEach((t, f) => {
    if (typeof t === 'string') {
      run.put(t, (p, n) => e.maker_set(f, p, n));
    }
  });

  let status;
  let stopped = null;
  try {
    status = e.maker_run();
  } catch (err) {
    // A trap (or an exit): texgen's message, if it gave one, is the last line.
    status = 1;
    stopped = err;
  }
  const font_names = new Set(maker.fonts.map((f) => f.name).concat([font]));
  const problems = run.lines.map((line) => ({
    field: voska_texgen_field(line, font_names),
    severity: 'warning',
    message: line,
  }));
  if (status !== 0) {
    let last = -1;
    problems.forEach((p, i) => {
      if (!/^texgen: warning: /.test(p.message)) {
        last = i;
      }
    });
    if (last >= 0 && (stopped === null || last === problems.length - 1)) {
      problems[last].severity = 'error';
    } else {
      problems.push({
        field: null,
        severity: 'error',
        message: 'texgen stopped without a message (' + String(stopped && stopped.message) + ')',
      });
    }
    return {ok: false, pictures: {}, problems: problems};
  }
  const pictures = {};
  for (let i = 0; i < e.maker_count(); ++i) {
    pictures[run.string(e.maker_name(i))] = run.bytes(e.maker_data(i), e.maker_size(i));
  }
  return {ok: true, pictures: pictures, problems: problems};
}
