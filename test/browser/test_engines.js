// The published show in Chromium and Firefox, through puppeteer-core:
//
//   node test_engines.js BUILD_DIR ENGINE GROUP
//
// ENGINE is chromium or firefox (under an Xvfb of the test's own, which
// Firefox needs for WebGL even headless).  GROUP:
//   Frames   the folder from file://: frames at chosen show times, paused,
//            against voska-render's stills of the same seed; the arrow keys
//   Served   the folder from a web server on 127.0.0.1
//   Keys     keys without a function echoed on the console as the desktop
//            prints them; q ends the show
//   OneFile  voska-web's one-file show from file://, frames against
//            voska-render's; the file copied alone to an empty folder
//   Csp      the folder served with a strict Content-Security-Policy
//   Page     a hidden tab holds the show and showing it goes on; touch:
//            a tap pauses, a swipe steps, a long press ends
// One browser a group; each group is one CTest test.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {test, before, after} = require('node:test');

const h = require('./harness.js');

const [BUILD, ENGINE, GROUP] = process.argv.slice(2).map((a, i) => (i === 0 ? path.resolve(a) : a));
const SEED = 4;
const QUERY = '?seed=' + SEED;

// The pause label, which the recorder never draws (rows top first), as
// test_page.py leaves it out.
const LABEL = [462, 1024 - 512 - 14, 514, 1024 - 512 + 7];

// test_page.py's times and bounds: the largest difference per frame, and
// how many pixels of 1024 x 1024 may differ by more than 8 levels.  The
// bar exact; pictures and the still ending within a few levels (filtering
// and blending round differently across rasterisers); the turned and
// tumbling sprites from 12300 ms sampled at a slant.  That is Chromium's,
// which draws with SwiftShader; Firefox here draws with Mesa's llvmpipe, as
// voska-render does, and only rounding may part them: 2 levels at most.
const FRAMES = [
  [0, 8, 0], [91, 8, 0], [102, 0, 0], [550, 0, 0], [4995, 0, 0], [5000, 8, 0],
  [5100, 0, 0], [6000, 8, 0], [6100, 0, 0], [8999, 0, 0], [9000, 2, 0], [11000, 2, 0],
  [12300, 40, 200], [13500, 40, 400], [14500, 40, 200], [15999, 2, 0],
];
// The policy a careful server sends: nothing inline, nothing from
// elsewhere, WebAssembly compiled from the page's own scripts.
const CSP = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; " +
            "img-src 'self'; connect-src 'self'";

const BOUND = new Map(FRAMES.map(([t, largest, over8]) => [t, ENGINE === 'firefox'
  ? {largest: Math.min(largest, 2), over8: 0} : {largest, over8}]));

let tmp = null;
let site = null;
let refs = null;
let b = null;

function tmp_path(name) {
  return path.join(tmp, name);
}

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'voska-engines-'));
  site = h.publish(BUILD, path.join(BUILD, 'tex'), tmp_path('site'));
  b = await h.Browser.open(ENGINE);
});

after(async () => {
  if (b) {
    await b.close();
  }
  fs.rmSync(tmp, {recursive: true, force: true});
});

function stills(times) {
  if (refs === null) {
    refs = h.render(BUILD, tmp_path('ref'), FRAMES.map(([t]) => t), SEED);
  }
  const out = {};
  for (const t of times) {
    out[t] = h.read_png(refs[t]);
  }
  return out;
}

async function play(url) {
  await b.goto(url);
  return b.wait_state('playing', 'failed', 'ended');
}

// The frame at t, paused, against the recorder's within t's bounds.
async function check_frame(t, ref) {
  assert.strictEqual(await b.js(() => voska.show_time()), t);
  const img = await b.frame();
  assert.deepStrictEqual([img.width, img.height], [1024, 1024]);
  const d = h.diff_counts(img, ref, LABEL);
  const bound = BOUND.get(t);
  console.log('# ' + ENGINE + ' at ' + t + ' ms: largest difference ' + d.largest + ', ' +
              d.over8 + ' pixels over 8');
  assert.ok(d.largest <= bound.largest && d.over8 <= bound.over8,
            'at ' + t + ' ms: ' + JSON.stringify(d) + ', allowed ' + JSON.stringify(bound));
  return d;
}

async function frames_at(times) {
  const ref = stills(times);
  await b.pause();
  for (const t of times) {
    await b.js((s) => voska.seek(s), t);
    await check_frame(t, ref[t]);
  }
}

function no_errors() {
  assert.deepStrictEqual(b.errors(), []);
}

const groups = {
  Frames() {
    test('frames at chosen show times, as the recorder draws them, and the arrow keys step',
      async () => {
        assert.strictEqual(await play(h.file_url(path.join(site, 'index.html'), QUERY)), 'playing');
        await frames_at(FRAMES.map(([t]) => t));
        // Right +1000, Down +100, Up -100, Left -1000, each drawn at once.
        const ref = stills([5000, 6000, 6100]);
        await b.js(() => voska.seek(5000));
        for (const [key, t] of [['ArrowRight', 6000], ['ArrowDown', 6100], ['ArrowUp', 6000],
          ['ArrowLeft', 5000]]) {
          const before_key = await b.js(() => voska.frames);
          await b.key(key);
          await b.wait_for('voska.frames > ' + before_key, 'the redraw after ' + key);
          await check_frame(t, ref[t]);
        }
        no_errors();
      });
    test('the comparison can fail: 550 ms is not 5100 ms', async () => {
      assert.strictEqual(await play(h.file_url(path.join(site, 'index.html'), QUERY)), 'playing');
      await b.pause();
      await b.js(() => voska.seek(550));
      const d = h.diff_counts(await b.frame(), stills([5100])[5100], LABEL);
      assert.ok(d.over32 > 1000, JSON.stringify(d));
    });
  },

  Served() {
    test('the folder from a web server on 127.0.0.1', async () => {
      const server = await h.serve(site);
      try {
        assert.strictEqual(await play(server.url + 'index.html' + QUERY), 'playing');
        await frames_at([5100, 9000]);
        no_errors();
      } finally {
        await server.close();
      }
    });
  },

  Keys() {
    test('keys without a function echoed as the desktop prints them', async () => {
      assert.strictEqual(await play(h.file_url(path.join(site, 'index.html'))), 'playing');
      for (const k of ['a', 'Q', 'F1', '7']) {
        await b.key(k);
      }
      const want = ['key: a(97)', 'key: Q(81)', 'special: 1', 'key: 7(55)'];
      const echoed = () => b.lines().filter((l) => /^(key|special): /.test(l));
      const end = Date.now() + h.PATIENCE_MS;
      while (echoed().length < want.length && Date.now() < end) {
        await new Promise((r) => setTimeout(r, 50));
      }
      assert.deepStrictEqual(echoed(), want);
      no_errors();
    });
    test('q ends the show; it plays again from the start', async () => {
      assert.strictEqual(await play(h.file_url(path.join(site, 'index.html'))), 'playing');
      await b.key('q');
      assert.strictEqual(await b.wait_state('ended', 'failed'), 'ended');
      assert.strictEqual(await b.js(() => document.getElementById('notice-text').textContent),
                         'The show has ended.');
      await b.js(() => document.getElementById('again').click());
      assert.strictEqual(await b.wait_state('playing', 'failed'), 'playing');
      assert.ok(await b.js(() => voska.show_time()) < 15000);
      no_errors();
    });
  },

  OneFile() {
    let one = null;
    before(() => {
      one = h.publish(BUILD, path.join(BUILD, 'tex'), tmp_path('show.html'));
    });
    test('the one file from file:// plays the recorder\'s frames, and asks for nothing else',
      async () => {
        const asked = [];
        const on_request = (r) => asked.push(r.url());
        b.page.on('request', on_request);
        try {
          assert.strictEqual(await play(h.file_url(one, QUERY)), 'playing');
        } finally {
          b.page.off('request', on_request);
        }
        // The page found everything inline: it added no script to load a
        // file, and nothing in it names one.  (Chromium also reports what
        // was asked for; Firefox's BiDi reports no file:// requests.)
        assert.deepStrictEqual(await b.js(() => document.querySelectorAll('[src], [href]').length), 0);
        if (ENGINE === 'chromium') {
          assert.deepStrictEqual(asked, [h.file_url(one, QUERY)]);
        }
        await frames_at([0, 5100, 9000, 12300]);
        no_errors();
      });
    test('copied alone to an empty folder, it still plays', async () => {
      const alone = fs.mkdtempSync(tmp_path('alone-'));
      const copy = path.join(alone, 'mailed.html');
      fs.copyFileSync(one, copy);
      assert.deepStrictEqual(fs.readdirSync(alone), ['mailed.html']);
      assert.strictEqual(await play(h.file_url(copy, QUERY)), 'playing');
      await frames_at([5100]);
      no_errors();
    });
  },

  Csp() {
    test('served with a strict policy, it plays the recorder\'s frames', async () => {
      const server = await h.serve(site, {'Content-Security-Policy': CSP});
      try {
        assert.strictEqual(await play(server.url + 'index.html' + QUERY), 'playing');
        await frames_at([5100, 12300]);
        assert.deepStrictEqual(await b.js(() => voska_policy_refusals), []);
        no_errors();
      } finally {
        await server.close();
      }
    });
    test('the server\'s policy is in force: without wasm-unsafe-eval the page says so', async () => {
      const server = await h.serve(site, {
        'Content-Security-Policy': CSP.replace(" 'wasm-unsafe-eval'", ''),
      });
      try {
        assert.strictEqual(await play(server.url + 'index.html'), 'failed');
        assert.strictEqual(await b.js(() => document.getElementById('notice-text').textContent),
                           await b.js(() => voska_policy_line));
        assert.strictEqual(await b.js(() => voska.frames), 0);
      } finally {
        await server.close();
      }
    });
  },

  Page() {
    test('a hidden tab holds the show; shown again, it goes on', async () => {
      assert.strictEqual(await play(h.file_url(path.join(site, 'index.html'))), 'playing');
      await b.wait_for('voska.frames > 0', 'a first frame');
      assert.strictEqual(await b.js(() => voska.paused()), false);
      const other = await b.browser.newPage();
      try {
        await other.bringToFront();
        await b.wait_for('document.visibilityState === "hidden" && voska.paused() === true',
                         'the show held in a hidden tab');
        const held_at = await b.js(() => voska.show_time());
        await b.page.bringToFront();
        await b.wait_for('document.visibilityState === "visible" && voska.paused() === false',
                         'the show going on');
        await b.wait_for('voska.show_time() > ' + held_at, 'show time going on');
      } finally {
        await other.close();
      }
      no_errors();
    });
    test('touch: a tap pauses, a swipe steps a second, a long press ends', async () => {
      assert.strictEqual(await play(h.file_url(path.join(site, 'index.html'), '?windowed')),
                         'playing');
      await b.wait_for('voska.frames > 0', 'a first frame');
      const tp = b.page.touchscreen;
      await tp.tap(512, 512);
      await b.wait_for('voska.paused() === true', 'the pause of a tap');
      assert.strictEqual(await b.js(() => voska.hint), true);
      const at = await b.js(() => voska.show_time());
      await tp.touchStart(300, 500);
      await tp.touchMove(450, 505);
      await tp.touchEnd();
      await b.wait_for('voska.show_time() === ' + (at + 1000), 'a second on after a swipe');
      assert.strictEqual(await b.js(() => voska.paused()), true);
      await tp.touchStart(512, 512);
      await b.wait_state('ended', 'failed');
      await tp.touchEnd();
      assert.strictEqual(await b.state(), 'ended');
      no_errors();
    });
  },
};

if (!groups[GROUP] || !['chromium', 'firefox'].includes(ENGINE)) {
  console.error('usage: node test_engines.js BUILD_DIR chromium|firefox ' +
                Object.keys(groups).join('|'));
  process.exit(2);
}
groups[GROUP]();
