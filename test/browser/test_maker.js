// The maker (voska-web --maker) in Chromium and Firefox, through
// puppeteer-core: words and a photo made into a show in the page, each
// result against texgen and voska-render of the same words, photo and seed:
//
//   node test_maker.js BUILD_DIR ENGINE GROUP
//
// GROUP:
//   Play       Play: the show in the page's frame, paused, frames at chosen
//              show times; played again with other words and font
//   SavedShow  Save the show: the downloaded file copied alone and played
//              from file:// in a fresh browser
//   Video      Save a video: every frame at its show time, read back with
//              ffprobe and ffmpeg
//   BadInput   a damaged JPEG and a line too long: texgen's words next to
//              the field, and no show
//   Served     from a server on 127.0.0.1 under a strict CSP: it plays, and
//              asks for nothing but its own files
// One browser a group; each group is one CTest test.
'use strict';

const assert = require('node:assert');
const child_process = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const {test, before, after} = require('node:test');

const h = require('./harness.js');

const [BUILD, ENGINE, GROUP] = process.argv.slice(2).map((a, i) => (i === 0 ? path.resolve(a) : a));
const SEED = 9;
// The fonts the maker carries, for texgen's --font.
const FONTS = path.join(BUILD, 'web', 'fonts');

// Characters outside ASCII in the captions and three of the lines.
const WORDS = {fin: 'Ende', soredake: 'das war\u2019s', line0: 'Gr\u00fc\u00dfe aus K\u00f6ln',
               line3: 'bis bald', line5: '\u00e7a va? tr\u00e8s bien'};

// The pause label, which the recorder never draws (rows top first).
const LABEL = [462, 1024 - 512 - 14, 514, 1024 - 512 + 7];

// As test_engines.js holds the player: the largest difference and pixels
// over 8 levels of 1024 x 1024; Chromium draws with SwiftShader (slanted
// sprites part at letter edges), Firefox with llvmpipe as the recorder does.
const FRAMES = [[102, 0, 0], [5100, 0, 0], [9000, 2, 0], [11000, 2, 0], [12300, 40, 200],
                [13500, 40, 400]];
const bound = (largest, over8) => (ENGINE === 'firefox' ? {largest: Math.min(largest, 2), over8: 0}
                                                       : {largest, over8});

let tmp = null;
let site = null;
let downloads = null;
let photo = null;
let b = null;

const tmp_path = (name) => path.join(tmp, name);

function run(cmd, args, options = {}) {
  const r = child_process.spawnSync(cmd, args, Object.assign({timeout: 600000, encoding: 'utf8'},
                                                             options));
  return r;
}

// A PNG of our own (8-bit RGB, filter 0): a gradient with a disc, wider
// than high, so texgen takes its centre square.
function write_photo(file) {
  const w = 400;
  const hgt = 300;
  const raw = Buffer.alloc((w * 3 + 1) * hgt);
  for (let y = 0; y < hgt; ++y) {
    for (let x = 0; x < w; ++x) {
      const i = y * (w * 3 + 1) + 1 + x * 3;
      const disc = (x - 200) ** 2 + (y - 150) ** 2 < 80 ** 2;
      raw[i] = disc ? 250 : Math.floor(x * 255 / (w - 1));
      raw[i + 1] = disc ? 240 : Math.floor(y * 255 / (hgt - 1));
      raw[i + 2] = disc ? 20 : 128;
    }
  }
  const crc_table = [];
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) {
      c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    }
    crc_table.push(c >>> 0);
  }
  function chunk(type, body) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    let c = 0xffffffff;
    for (const byte of Buffer.concat([head.subarray(4), body])) {
      c = crc_table[(c ^ byte) & 255] ^ (c >>> 8);
    }
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE((c ^ 0xffffffff) >>> 0, 0);
    return Buffer.concat([head, body, crc]);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(hgt, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]));
  return file;
}

// texgen's pictures of these words and photo, then voska-render's stills of
// them at the times: the file of each time.
const made = new Map();
function reference(words, with_photo, times, size = '1024x1024') {
  const key = JSON.stringify([words, with_photo]);
  if (!made.has(key)) {
    const dir = tmp_path('ref-' + made.size);
    const args = ['--out', path.join(dir, 'tex')];
    for (const [k, v] of Object.entries(words)) {
      if (k === 'font') {
        args.push('--font', path.join(FONTS, v));
      } else {
        args.push(...(k.startsWith('line') ? ['--line', k.slice(4) + '=' + v] : ['--' + k, v]));
      }
    }
    if (with_photo) {
      args.push('--photo', photo);
    }
    const r = run(path.join(BUILD, 'tools/texgen/texgen'), args);
    assert.strictEqual(r.status, 0, r.stderr);
    made.set(key, dir);
  }
  const dir = made.get(key);
  const out = path.join(dir, 'stills-' + size);
  const env = Object.assign({}, process.env);
  delete env.DISPLAY;
  const r = run(path.join(BUILD, 'tools/render/voska-render'),
                ['--size', size, '--seed', String(SEED), out].concat(times.map(String)),
                {cwd: dir, env});
  assert.strictEqual(r.status, 0, r.stderr);
  const files = {};
  for (const t of times) {
    files[t] = path.join(out, 'frame-' + String(t).padStart(5, '0') + '.png');
  }
  return files;
}

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'voska-maker-'));
  site = tmp_path('maker');
  const r = run(path.join(BUILD, 'tools/web/voska-web'), ['--maker', site]);
  assert.strictEqual(r.status, 0, 'voska-web --maker: ' + r.stderr);
  downloads = tmp_path('downloads');
  fs.mkdirSync(downloads);
  photo = write_photo(tmp_path('photo.png'));
  b = await h.Browser.open(ENGINE, {downloads});
});

after(async () => {
  if (b) {
    await b.close();
  }
  fs.rmSync(tmp, {recursive: true, force: true});
});

async function open_maker(base = h.file_url(path.join(site, 'index.html')), query = '?seed=' + SEED) {
  await b.goto(base + query);
  const state = await b.wait_for('["ready", "failed"].includes(voska_maker.state) && voska_maker.state',
                                 'the maker');
  assert.strictEqual(state, 'ready', await b.js(() => document.getElementById('status').textContent));
}

const ready = () => b.wait_for('voska_maker.state === "ready"', 'the maker to finish');

// Words typed into their fields; a photo chosen with the file picker.
async function enter(words, with_photo) {
  for (const [name, text] of Object.entries(words)) {
    const input = await b.page.$('[name="' + name + '"]');
    await input.focus();
    await input.evaluate((e) => e.select());
    await b.page.keyboard.press('Backspace');
    await input.type(text);
    assert.strictEqual(await input.evaluate((e) => e.value), text);
  }
  if (with_photo) {
    await choose_photo(photo);
  }
}

async function choose_photo(file) {
  const before = await b.js(() => voska_maker.photos);
  const input = await b.page.$('input[name="photo"]');
  await input.uploadFile(file);
  await b.wait_for('voska_maker.photos > ' + before + ' && voska_maker.state === "ready"',
                   'the photo read');
}

async function click(id) {
  await b.page.click('#' + id);
  await ready();
}

// The file once the browser has finished writing it.
async function downloaded(name) {
  const file = path.join(downloads, name);
  const end = Date.now() + h.PATIENCE_MS;
  while (Date.now() < end) {
    if (fs.existsSync(file) && !fs.existsSync(file + '.crdownload') && !fs.existsSync(file + '.part') &&
        fs.statSync(file).size > 0) {
      return file;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('no download ' + name + ': ' + fs.readdirSync(downloads).join(' '));
}

const problems = () => b.js(() => voska_maker.problems);
const shown_next_to = (name) => b.js((n) => {
  const p = document.querySelector('.problem[data-for="' + n + '"]');
  return p.hidden ? '' : p.textContent;
}, name);
const stage_hidden = () => b.js(() => document.getElementById('stage').hidden);

function no_errors(browser = b) {
  assert.deepStrictEqual(browser.errors(), []);
}

// The player's frame of the maker, as a page the harness's frame() reads.
async function player_frame() {
  const end = Date.now() + h.PATIENCE_MS;
  for (;;) {
    const f = b.page.frames().find((x) => x.url().includes('player.html'));
    if (f && await f.evaluate(() => typeof voska !== 'undefined' && voska.state === 'playing')) {
      return f;
    }
    if (Date.now() > end) {
      throw new Error('the player did not start');
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

// frame() of the harness, on a frame of the page.
function in_frame(frame) {
  return {page: b.page, js: (f, ...a) => frame.evaluate(f, ...a),
          frame: h.Browser.prototype.frame, wait_for: h.Browser.prototype.wait_for};
}

// The show paused where `where` plays it, each of FRAMES against the
// recorder's still of the same words and photo.
async function hold_frames(where, key_to) {
  const refs = reference(WORDS, true, FRAMES.map(([t]) => t));
  await where.wait_for('voska.frames > 0', 'a first frame');
  await key_to(' ');
  for (const [t, largest, over8] of FRAMES) {
    await where.js((x) => voska.seek(x), t);
    const img = await where.frame();
    const d = h.diff_counts(img, h.read_png(refs[t]), LABEL);
    const k = bound(largest, over8);
    assert.ok(d.largest <= k.largest && d.over8 <= k.over8,
              'at ' + t + ' ms: ' + JSON.stringify(d));
  }
}

// Over the three channels, in dB.
function psnr(a, c) {
  assert.strictEqual(a.rgb.length, c.rgb.length);
  let sum = 0;
  for (let i = 0; i < a.rgb.length; ++i) {
    sum += (a.rgb[i] - c.rgb[i]) ** 2;
  }
  const mse = sum / a.rgb.length;
  return mse === 0 ? 99 : 10 * Math.log10(255 * 255 / mse);
}

const groups = {
  Play() {
    test('words and a photo, played in the page as the recorder draws them', async () => {
      await open_maker();
      const defaults = await b.js(() => [document.querySelector('[name=fin]').value,
                                         document.querySelector('[name=line1]').value]);
      assert.ok(defaults.every((d) => d !== ''), JSON.stringify(defaults));
      await enter(WORDS, true);
      const t0 = Date.now();
      await click('play');
      assert.strictEqual(await stage_hidden(), false);
      const f = await player_frame();
      console.log('# Play to playing: ' + (Date.now() - t0) + ' ms');
      await f.evaluate(() => window.focus());
      await hold_frames(in_frame(f), (k) => b.page.keyboard.press(k));
      assert.deepStrictEqual(await problems(), []);
      no_errors();
    });
    test('played again with other words and another font: the new show', async () => {
      await b.page.click('#stage-close');
      const fonts = await b.js(() => [...document.querySelector('[name=font]').options].map((o) => o.value));
      assert.deepStrictEqual(fonts, fs.readFileSync(path.join(FONTS, 'order'), 'utf8').trim().split('\n'));
      assert.ok(fonts.includes('NotoSansHebrew-Bold.ttf'), JSON.stringify(fonts));
      assert.strictEqual(await b.js(() => document.getElementById('font-choice').hidden), false);
      // A caption the chosen font has every letter of: no stand-in font
      // draws any of it, in the page or natively.
      await enter({fin: '\u05e1\u05d5\u05e3'}, false);
      await b.page.select('[name=font]', 'NotoSansHebrew-Bold.ttf');
      await click('play');
      const f = await player_frame();
      await f.evaluate(() => window.focus());
      const where = in_frame(f);
      await where.wait_for('voska.frames > 0', 'a first frame');
      await b.page.keyboard.press(' ');
      await f.evaluate(() => voska.seek(10000));
      const img = await where.frame();
      // At 10 s only the photo and the first caption are drawn.
      const ref = h.read_png(reference(Object.assign({}, WORDS, {fin: '\u05e1\u05d5\u05e3',
                                                                 font: 'NotoSansHebrew-Bold.ttf'}),
                                       true, [10000])[10000]);
      const d = h.diff_counts(img, ref, LABEL);
      assert.ok(d.over8 === 0, JSON.stringify(d));
      const old = h.read_png(reference(WORDS, true, [10000])[10000]);
      assert.ok(h.diff_counts(img, old, LABEL).over8 > 100, 'the old caption still drawn');
      no_errors();
    });
  },

  SavedShow() {
    test('the saved show plays alone from disk in a fresh browser', async () => {
      await open_maker();
      await enter(WORDS, true);
      await click('save-show');
      assert.deepStrictEqual(await problems(), []);
      const saved = await downloaded('voska-show.html');
      const text = fs.readFileSync(saved, 'utf8');
      assert.ok(text.includes('<meta name="generator" content="voska-web">'));
      assert.ok(!/<script src=|<link rel="stylesheet"/.test(text), 'the file loads nothing beside it');
      console.log('# saved show: ' + fs.statSync(saved).size + ' bytes');
      const alone = tmp_path('alone');
      fs.mkdirSync(alone);
      fs.copyFileSync(saved, path.join(alone, 'show.html'));
      const fresh = await h.Browser.open(ENGINE);
      try {
        await fresh.goto(h.file_url(path.join(alone, 'show.html'), '?seed=' + SEED));
        assert.strictEqual(await fresh.wait_state('playing', 'failed'), 'playing');
        await hold_frames(fresh, (k) => fresh.key(k));
        no_errors(fresh);
      } finally {
        await fresh.close();
      }
      no_errors();
    });
  },

  Video() {
    test('every frame of the video at its show time', async () => {
      await open_maker();
      await enter(WORDS, true);
      await b.page.select('[name=video-size]', '640x360');
      await b.page.select('[name=video-fps]', '30');
      await click('save-video');
      assert.deepStrictEqual(await problems(), []);
      const v = await b.js(() => voska_maker.video);
      console.log('# video: ' + JSON.stringify(v));
      assert.deepStrictEqual([v.width, v.height, v.fps, v.frames], [640, 360, 30, 480]);
      const file = await downloaded('voska-show.' + v.container);
      const probe = run('ffprobe', ['-v', 'error', '-count_frames', '-show_entries',
                                    'stream=codec_name,width,height,nb_read_frames', '-of', 'json', file]);
      assert.strictEqual(probe.status, 0, probe.stderr);
      const s = JSON.parse(probe.stdout).streams[0];
      assert.strictEqual(s.codec_name, {mp4: 'h264', webm: v.codec === 'vp8' ? 'vp8' : 'vp9'}[v.container]);
      assert.deepStrictEqual([s.width, s.height, Number(s.nb_read_frames)], [640, 360, 480]);
      // Frame i is show time floor(i * 1000 / 30): each near its own time's
      // still, and in the flight (from 13 s, where every frame moves) nearer
      // its own than the one before or after.
      const frames = [153, 270, 300, 369, 405, 420, 440];
      const at = (i) => Math.floor(i * 1000 / 30);
      const times = [...new Set(frames.flatMap((i) => [at(i - 1), at(i), at(i + 1)]))];
      const refs = reference(WORDS, true, times, '640x360');
      const out = tmp_path('decoded');
      fs.mkdirSync(out);
      const r = run('ffmpeg', ['-v', 'error', '-i', file, '-vf',
                               'select=' + frames.map((i) => 'eq(n\\,' + i + ')').join('+'),
                               '-vsync', '0', '-pix_fmt', 'rgb24', path.join(out, 'f-%02d.png')]);
      assert.strictEqual(r.status, 0, r.stderr);
      frames.forEach((i, k) => {
        const img = h.read_png(path.join(out, 'f-' + String(k + 1).padStart(2, '0') + '.png'));
        const own = psnr(img, h.read_png(refs[at(i)]));
        console.log('# frame ' + i + ': ' + own.toFixed(1) + ' dB');
        assert.ok(own >= 30, 'frame ' + i + ': ' + own.toFixed(1) + ' dB');
        if (at(i) >= 13000) {
          for (const j of [i - 1, i + 1]) {
            const other = psnr(img, h.read_png(refs[at(j)]));
            assert.ok(own > other + 3, 'frame ' + i + ' against ' + j + ': ' + own + ', ' + other);
          }
        }
      });
      no_errors();
    });
  },

  BadInput() {
    test('a damaged JPEG: texgen\'s words next to the photo, no show', async () => {
      await open_maker();
      // A JPEG texgen reads, cut short.
      const good = tmp_path('good.jpg');
      const c = run('ffmpeg', ['-v', 'error', '-i', photo, '-q:v', '3', good]);
      assert.strictEqual(c.status, 0, c.stderr);
      const data = fs.readFileSync(good);
      const damaged = tmp_path('damaged.jpg');
      fs.writeFileSync(damaged, data.subarray(0, Math.floor(data.length / 3)));
      const native = run(path.join(BUILD, 'tools/texgen/texgen'),
                         ['--out', tmp_path('refused'), '--photo', damaged]);
      assert.notStrictEqual(native.status, 0);
      await choose_photo(damaged);
      const shown = await shown_next_to('photo');
      assert.notStrictEqual(shown, '');
      const p = (await problems()).filter((x) => x.severity === 'error');
      assert.deepStrictEqual(p.map((x) => x.field), ['photo']);
      assert.strictEqual(shown, p[0].message);
      assert.strictEqual(await shown_next_to('line0'), '');
      await click('play');
      assert.strictEqual(await stage_hidden(), true);
      no_errors();
    });
    test('a line too long: said next to that line; put right, the show plays', async () => {
      await open_maker();
      const line4 = await b.js(() => document.querySelector('[name=line4]').value);
      await enter({line4: 'far too long for its place '.repeat(40)}, false);
      await click('play');
      assert.strictEqual(await stage_hidden(), true);
      assert.notStrictEqual(await shown_next_to('line4'), '');
      for (const other of ['line3', 'fin', 'photo']) {
        assert.strictEqual(await shown_next_to(other), '', other);
      }
      assert.strictEqual(await b.js(() => document.querySelector('[name=line4]')
        .getAttribute('aria-invalid')), 'true');
      // Put back as the page made it when it opened: no message left.
      await enter({line4: line4}, false);
      await click('play');
      assert.strictEqual(await shown_next_to('line4'), '');
      assert.strictEqual(await stage_hidden(), false);
      await player_frame();
      no_errors();
    });
  },

  Served() {
    test('from a server under a strict CSP: plays, asks only its own files', async () => {
      // The player's policy, with the maker's frame allowed and nothing sent.
      const csp = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; " +
                  "img-src 'self'; frame-src 'self'; connect-src 'none'; form-action 'none'; " +
                  "base-uri 'none'";
      const server = await h.serve(site, {'Content-Security-Policy': csp});
      try {
        await open_maker(server.url + 'index.html');
        await enter({soredake: 'served'}, true);
        await click('play');
        const f = await player_frame();
        const asked = (await b.js(() => performance.getEntriesByType('resource').map((e) => e.name)))
          .concat(await f.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name)));
        assert.ok(asked.length > 0);
        const names = new Set(fs.readdirSync(site));
        for (const u of asked) {
          assert.ok(u.startsWith(server.url), u);
          // The browser asks for /favicon.ico on its own; the pages name none.
          assert.ok(names.has(new URL(u).pathname.slice(1)) || new URL(u).pathname === '/favicon.ico', u);
        }
        assert.strictEqual(await b.js(() => document.querySelectorAll('link[rel~=icon]').length), 0);
        const refusals = await b.js(() => voska_policy_refusals);
        assert.deepStrictEqual(refusals, []);
        assert.deepStrictEqual(await f.evaluate(() => voska_policy_refusals), []);
        no_errors();
      } finally {
        await server.close();
      }
    });
  },
};

if (!groups[GROUP] || !['chromium', 'firefox'].includes(ENGINE)) {
  console.error('usage: test_maker.js BUILD_DIR chromium|firefox ' + Object.keys(groups).join('|'));
  process.exit(2);
}
groups[GROUP]();
