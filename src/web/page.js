// The browser's platform and the page around the show: the module and the
// pictures loaded as the plain scripts beside this one and unpacked, the
// canvas that fills the window, the frame loop on requestAnimationFrame
// (idle() while the show runs, display() when a redraw was asked for), the
// keys as GLUT delivers them and touch as the same keys, the clock, the
// one-second wait on the page's timers, and the end.
//
// Page parameters: ?fps starts with the frame-rate display on (as
// VOSKA_SHOW_FPS does on the desktop); ?seed=N lays the lines out from
// srand(N) (as voska-render --seed does); ?windowed never asks for full
// screen (for a show inside another page).
'use strict';

// What the show is made of: module, the gzipped wasm as base64;
// pictures, by name ('tex/5.bmp', or '5.bmp' for short), each the gzipped
// BMP as base64 or the BMP's own bytes as a Uint8Array.
var voska_data = {module: null, pictures: {}};

// The page loads what voska_data lacks and plays by itself once the
// document is read.  A page that fills voska_data its own way sets this to
// false before then and calls voska_play() when it is ready.
var voska_autoplay = true;

function voska_module(base64) {
  voska_data.module = base64;
}

function voska_picture(name, base64) {
  voska_data.pictures[name] = base64;
}

// What the tests and the curious can read: the page's state and frames.
// times: ms from the page's opening to the pictures and module unpacked,
// to the show loaded (my_init and init2 done) and to the first frame.
// loading: [files done, files in all] while the page loads its files;
// lost: the WebGL context is lost now; hint: the touch hint was shown.
var voska = {state: 'loading', frames: 0, messages: [], times: {}, loading: null, lost: false, hint: false};

// Plays the show that voska_data holds.  Called again, it ends the show
// that plays and starts anew with what voska_data holds then.
function voska_play() {
  if (voska_play.page === undefined) {
    voska_play.page = voska_page();
  }
  voska_play.page.play();
}

// The one line a page says when a server's policy refuses what the show needs.
const voska_policy_line = 'The server\'s Content-Security-Policy does not allow WebAssembly: ' +
    'it needs script-src \'self\' \'wasm-unsafe-eval\'.';
const voska_policy_refusals = [];  // the policy's refusals seen: {uri, directive}
document.addEventListener('securitypolicyviolation', (e) => {
  voska_policy_refusals.push({uri: e.blockedURI, directive: e.effectiveDirective || e.violatedDirective});
  if ((e.blockedURI === 'wasm-eval' || e.blockedURI === 'eval') && voska_play.page !== undefined) {
    voska_play.page.refused();
  }
});

function voska_say(text, offer_again) {
  document.getElementById('notice-text').textContent = text;
  document.getElementById('again').hidden = !offer_again;
  document.getElementById('notice').hidden = false;
}

// The name a picture has as a file of the show: 'tex/NAME'.
function voska_picture_path(name) {
  return name.startsWith('tex/') ? name : 'tex/' + name;
}

// Adds a <script> for each file that voska_data lacks, the progress on the
// page as they come; then plays.  A file that does not come is named on the
// page: a folder copied in part is the likely cause.
function voska_load() {
  const have = new Set(Object.keys(voska_data.pictures).map(voska_picture_path));
  const wanted = [];  // [file, whether it came]
  if (voska_data.module === null) {
    wanted.push(['voska-wasm.js', () => voska_data.module !== null]);
  }
  for (const name of voska_show_files) {
    const path = voska_picture_path(name);
    if (!have.has(path)) {
      wanted.push([path + '.js', () => Object.keys(voska_data.pictures).some((k) => voska_picture_path(k) === path)]);
    }
  }
  if (wanted.length === 0) {
    voska_play();
    return;
  }
  const box = document.getElementById('loading');
  const text = document.getElementById('loading-text');
  const bar = document.getElementById('loading-bar');
  let done = 0;
  const failed = [];
  function progress() {
    voska.loading = [done, wanted.length];
    text.textContent = 'Loading the show: ' + done + ' of ' + wanted.length + ' files';
    bar.max = wanted.length;
    bar.value = done;
  }
  progress();
  box.hidden = false;
  function settled() {
    if (done + failed.length < wanted.length) {
      return;
    }
    box.hidden = true;
    if (failed.length === 0) {
      voska_play();
      return;
    }
    voska.state = 'failed';
    // Files the policy refused are the server's doing, not a missing file.
    const refused = failed.some((f) => voska_policy_refusals.some((v) => v.uri === f[1]));
    failed.sort((a, b) => order.indexOf(a[0]) - order.indexOf(b[0]));
    const missing = failed.filter((f) => !f[2]);
    const damaged = failed.filter((f) => f[2]);
    let line;
    if (refused) {
      line = 'The server\'s Content-Security-Policy does not allow the show\'s scripts: it needs ' +
          'script-src \'self\' \'wasm-unsafe-eval\'.';
    } else if (missing.length > 0) {
      line = 'This show is missing ' + missing[0][0] +
          (failed.length > 1 ? ' and ' + (failed.length - 1) + ' more of its files' : '') + ': copy the whole folder.';
    } else {
      line = 'This show\'s ' + damaged[0][0] + ' is damaged' +
          (damaged.length > 1 ? ', and ' + (damaged.length - 1) + ' more of its files' : '') +
          ': copy the whole folder again.';
    }
    console.error('voska: ' + line);
    voska_say(line, false);
  }
  const order = wanted.map((w) => w[0]);
  for (const [file, came] of wanted) {
    const s = document.createElement('script');
    s.src = file;
    s.addEventListener('load', () => {
      if (came()) {
        ++done;
        progress();
      } else {
        failed.push([file, s.src, true]);  // there, but not what the show made
      }
      settled();
    });
    s.addEventListener('error', () => {
      failed.push([file, s.src, false]);
      settled();
    });
    document.body.appendChild(s);
  }
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', () => voska_autoplay && voska_load());
} else {
  setTimeout(() => voska_autoplay && voska_load(), 0);
}

// The page's player: one canvas and context, the page's events, and one
// running instance of the module at a time.
function voska_page() {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('show');
  const notice = document.getElementById('notice');
  const again = document.getElementById('again');
  const hint = document.getElementById('hint');
  const say = voska_say;

  const gl = canvas.getContext('webgl', {alpha: false, depth: false, stencil: false, antialias: false,
                                          premultipliedAlpha: false, preserveDrawingBuffer: false});
  const usable = (function () {
    if (gl === null) {
      voska.state = 'failed';
      say('This browser cannot play the show: it has no WebGL, which the show draws with.', false);
      return false;
    }
    if (typeof DecompressionStream === 'undefined') {
      voska.state = 'failed';
      say('This browser cannot play the show: it cannot unpack it (no DecompressionStream).', false);
      return false;
    }
    return true;
  })();
  if (!usable) {
    return {play() {}, refused() {}};
  }

  const env = {};
  if (params.has('fps')) {
    env.VOSKA_SHOW_FPS = params.get('fps');
  }
  let seeded = 0;
  let seed = 0;
  if (params.has('seed')) {
    const s = params.get('seed');
    if (/^[0-9]{1,10}$/.test(s) && Number(s) <= 4294967295) {
      seeded = 1;
      seed = Number(s);
    } else {
      console.warn('voska: ?seed wants a number from 0 to 4294967295; the clock seeds the lines');
    }
  }

  function decode(base64) {
    if (typeof Uint8Array.fromBase64 === 'function') {
      return Uint8Array.fromBase64(base64);
    }
    const raw = atob(base64);
    const packed = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) {
      packed[i] = raw.charCodeAt(i);
    }
    return packed;
  }

  async function inflate(base64) {
    const packed = decode(base64);
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // Each picture unpacked once, for playing again.
  const unpacked_pictures = new Map();  // what voska_data held -> its bytes
  function unpack_picture(v) {
    if (!unpacked_pictures.has(v)) {
      unpacked_pictures.set(v, typeof v === 'string' ? inflate(v) : Promise.resolve(new Uint8Array(v)));
    }
    return unpacked_pictures.get(v);
  }

  // --- the clock: milliseconds, modulo 2^32 ---
  function now() {
    return Math.floor(performance.timeOrigin + performance.now()) % 4294967296;
  }

  // --- keys: GLUT's character codes and special-key codes ---
  const special_keys = {
    F1: 1, F2: 2, F3: 3, F4: 4, F5: 5, F6: 6, F7: 7, F8: 8, F9: 9, F10: 10, F11: 11, F12: 12,
    ArrowLeft: 100, ArrowUp: 101, ArrowRight: 102, ArrowDown: 103,
    PageUp: 104, PageDown: 105, Home: 106, End: 107, Insert: 108,
    NumLock: 109, Clear: 110,
  };
  const sided_keys = {Shift: 112, Control: 114, Alt: 116};
  const char_keys = {Enter: 13, Tab: 9, Backspace: 8, Escape: 27, Delete: 127};
  // [kind, code]: 'k' for keyboard(), 's' for special(), or null.
  function glut_key(e) {
    if (e.key in special_keys) {
      return ['s', special_keys[e.key]];
    }
    if (e.key in sided_keys) {
      return ['s', sided_keys[e.key] + (e.location === 2 ? 1 : 0)];
    }
    if (e.key in char_keys) {
      return ['k', char_keys[e.key]];
    }
    if (e.key.length === 1) {
      let code = e.key.charCodeAt(0);
      if (code > 255) {
        return null;  // no Latin-1 byte: GLUT on X delivers nothing either
      }
      if (e.ctrlKey && /^[A-Za-z@[\\\]^_]$/.test(e.key)) {
        code &= 0x1f;  // control characters, as X makes them
      }
      return ['k', code];
    }
    return null;
  }
  const SPACE = ['k', 32];
  const QUIT = ['k', 113];

  let module = null;
  let module_source = null;  // the base64 that module was compiled from
  let run = null;  // the running instance's state
  let generation = 0;  // of play(): an unpacking that a later play() overtook is dropped
  let start_when_restored = false;

  function start_instance(pictures) {
    if (gl.isContextLost()) {
      start_when_restored = pictures;
      return;
    }
    const r = {
      exports: null, gl_layer: null, idle_on: true, redisplay: false, raf: false,
      ended: false, started: false, queued: [], errors: [],
      holds: new Set(), held: false,  // why the page holds the show paused; whether it paused it
    };
    run = r;
    voska.state = 'loading';
    voska.frames = 0;
    voska.messages = [];
    const memory = () => r.exports.memory.buffer;
    r.gl_layer = voska_gl(gl, memory, voska_font, glyph_scale);
    function on_line(fd, text) {
      voska.messages.push(text);
      console.log(text);
      if (fd === 2 && !/^(file   |size   |bufsize|texmode): /.test(text)) {
        r.errors.push(text);
      }
    }
    const wasi = voska_wasi(memory, pictures, env, on_line);
    const platform = {
      post_redisplay() {
        r.redisplay = true;
        schedule(r);
      },
      idle(on) {
        r.idle_on = on !== 0;
        schedule(r);
      },
      glyph: r.gl_layer.glyph,
      glyph_width: r.gl_layer.glyph_width,
      now: now,
    };
    let instance;
    try {
      instance = new WebAssembly.Instance(module, {env: r.gl_layer, wasi_snapshot_preview1: wasi, voska: platform});
    } catch (e) {
      r.ended = true;
      r.gl_layer.release();
      if (policy_refusal(e)) {
        refused();
        return;
      }
      throw e;
    }
    r.exports = instance.exports;
    if (!call(r, () => {
      r.exports._initialize();
      r.exports.web_start(seeded, seed);
    })) {
      return;
    }
    voska.state = 'waiting';
    const waited_from = performance.now();
    voska.times.loaded = waited_from;
    fit(r);
    if (matchMedia('(pointer: coarse)').matches) {
      show_hint();
    }
    // The frame loop begins when the wait of init2 is over; keys pressed
    // meanwhile wait for it, as a window's events wait for its event loop.
    const begin = () => {
      if (r !== run || r.ended) {
        return;
      }
      const left = r.exports.web_wait_left();
      if (left > 0) {
        setTimeout(begin, left);
        return;
      }
      r.started = true;
      voska.waited = performance.now() - waited_from;
      voska.state = 'playing';
      for (const k of r.queued) {
        deliver(r, k);
      }
      r.queued = [];
      if (document.visibilityState === 'hidden') {
        hold(r, 'hidden');
      }
      if (gl.isContextLost()) {
        hold(r, 'lost');
      }
      schedule(r);
    };
    begin();
  }

  // Runs f inside the module; false once the show has ended.
  function call(r, f) {
    if (r.ended) {
      return false;
    }
    try {
      f();
      return true;
    } catch (e) {
      if (!(e instanceof voska_exit)) {
        r.ended = true;
        voska.state = 'failed';
        console.error(e);
        say('The show stopped: ' + e, true);
        throw e;
      }
      finish(r, e.status);
      return false;
    }
  }

  function finish(r, status) {
    r.ended = true;
    r.gl_layer.release();
    if (r !== run) {
      return;  // replaced by a new play
    }
    gl.clearColor(0, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    if (status === 0) {
      voska.state = 'ended';
      say('The show has ended.', true);
    } else {
      voska.state = 'failed';
      for (const line of r.errors) {
        console.error(line);
      }
      say(r.errors.join('\n') || 'The show could not start (status ' + status + ').', false);
    }
  }

  // Ends an instance without its end: for a new play.
  function drop(r) {
    if (r !== null && !r.ended) {
      r.ended = true;
      r.gl_layer.release();
    }
  }

  function schedule(r) {
    if (r.started && !r.raf && !r.ended && (r.idle_on || r.redisplay)) {
      r.raf = true;
      requestAnimationFrame(() => frame(r));
    }
  }

  function frame(r) {
    r.raf = false;
    if (r.idle_on && !call(r, () => r.exports.web_idle())) {
      return;
    }
    // A lost context draws nothing; the redraw waits for it to come back.
    if (r.redisplay && !gl.isContextLost()) {
      r.redisplay = false;
      if (!call(r, () => r.exports.web_display())) {
        return;
      }
      if (++voska.frames === 1) {
        voska.times.first_frame = performance.now();
      }
    }
    schedule(r);
  }

  function deliver(r, k) {
    // While the page holds the show paused, space is the viewer's wish for
    // when the hold ends, and the show stays paused till then.
    if (r.holds.size > 0 && k[0] === 'k' && k[1] === 32) {
      r.held = !r.held;
      return;
    }
    call(r, () => (k[0] === 'k' ? r.exports.web_keyboard(k[1]) : r.exports.web_special(k[1])));
  }

  // A key, a tap or a swipe: to the show once its frame loop runs.
  function press(k) {
    if (run === null || run.ended) {
      return;
    }
    if (run.started) {
      deliver(run, k);
    } else {
      run.queued.push(k);
    }
  }

  // The page pauses the show while the tab is hidden or the context lost
  // (why), as space does, so that neither counts as show time; it resumes
  // when the last hold ends, unless the viewer had paused it.
  function hold(r, why) {
    if (!r.started || r.ended || r.holds.has(why)) {
      return;
    }
    if (r.holds.size === 0) {
      r.held = r.exports.web_paused() === 0;
      if (r.held) {
        call(r, () => r.exports.web_keyboard(32));
      }
    }
    r.holds.add(why);
  }
  function unhold(r, why) {
    if (!r.holds.delete(why) || r.holds.size > 0 || r.ended) {
      return;
    }
    if (r.held && r.exports.web_paused() !== 0) {
      call(r, () => r.exports.web_keyboard(32));
    }
    r.held = false;
    r.redisplay = true;
    schedule(r);
  }

  // The canvas fills the window at the device's pixels; a new size is a
  // reshape and a redraw, as a window's is.
  function fit(r) {
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(canvas.clientWidth * dpr));
    const h = Math.max(1, Math.round(canvas.clientHeight * dpr));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    if (call(r, () => r.exports.web_reshape(w, h))) {
      r.redisplay = true;
      schedule(r);
    }
  }
  // The glyphs at whole device pixels a pixel of the font, so that the
  // frame-rate text and the pause label read as they do on a desktop.
  function glyph_scale() {
    return Math.max(1, Math.round(window.devicePixelRatio || 1));
  }
  window.addEventListener('resize', () => run !== null && !run.ended && fit(run));
  (function watch_ratio() {
    const q = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    q.addEventListener('change', () => {
      if (run !== null && !run.ended) {
        fit(run);
      }
      watch_ratio();
    }, {once: true});
  })();

  // --- full screen, at the first key, click or tap (browsers allow it only then) ---
  let asked_full_screen = params.has('windowed');
  function full_screen() {
    if (!asked_full_screen) {
      asked_full_screen = true;
      if (document.fullscreenEnabled) {
        // Refused (no gesture the browser counts): asked again at the next.
        document.documentElement.requestFullscreen().catch(() => {
          asked_full_screen = false;
        });
      }
    }
  }
  canvas.addEventListener('pointerdown', (e) => {
    if (e.pointerType !== 'touch') {
      full_screen();
    }
  });
  window.addEventListener('keydown', (e) => {
    if (e.target === again) {
      return;
    }
    full_screen();
    const k = glut_key(e);
    if (k === null || run === null || run.ended) {
      return;
    }
    // The browser keeps its own shortcuts and function keys.
    if (!e.ctrlKey && !e.metaKey && !(k[0] === 's' && k[1] <= 12)) {
      e.preventDefault();
    }
    press(k);
  });
  again.addEventListener('click', () => {
    notice.hidden = true;
    voska_play();
  });

  // --- touch: a tap is space (the first also goes full screen), a swipe
  // an arrow key (sideways a second, up and down 100 ms), a long press q ---
  const TAP_SLOP = 20;    // CSS pixels a tap may wander
  const SWIPE_MIN = 50;   // CSS pixels a swipe travels at least
  const HOLD_MS = 800;    // a press held this long ends the show
  let gesture = null;     // {id, x, y, timer, spoilt}
  function show_hint() {
    if (!voska.hint) {
      voska.hint = true;
      hint.hidden = false;
      hint.classList.add('shown');
    }
  }
  function forget_gesture() {
    if (gesture !== null) {
      clearTimeout(gesture.timer);
      gesture = null;
    }
  }
  // Touch is the show's alone: no scrolling, zooming or mouse events made of it.
  function keep(e) {
    if (e.cancelable) {
      e.preventDefault();
    }
  }
  canvas.addEventListener('touchstart', (e) => {
    keep(e);
    show_hint();
    if (e.touches.length > 1 || gesture !== null) {
      // More than one finger is no gesture of the show's.
      if (gesture !== null) {
        clearTimeout(gesture.timer);
        gesture.spoilt = true;
      }
      return;
    }
    const t = e.changedTouches[0];
    gesture = {id: t.identifier, x: t.clientX, y: t.clientY, spoilt: false, timer: 0};
    const g = gesture;
    g.timer = setTimeout(() => {
      if (gesture === g && !g.spoilt) {
        g.spoilt = true;
        press(QUIT);
      }
    }, HOLD_MS);
  }, {passive: false});
  canvas.addEventListener('touchmove', (e) => {
    keep(e);
    if (gesture === null) {
      return;
    }
    for (const t of e.changedTouches) {
      if (t.identifier === gesture.id &&
          Math.hypot(t.clientX - gesture.x, t.clientY - gesture.y) > TAP_SLOP) {
        clearTimeout(gesture.timer);  // moving: no long press
      }
    }
  }, {passive: false});
  canvas.addEventListener('touchend', (e) => {
    keep(e);
    if (gesture === null) {
      return;
    }
    let t = null;
    for (const c of e.changedTouches) {
      if (c.identifier === gesture.id) {
        t = c;
      }
    }
    if (t === null) {
      return;
    }
    const g = gesture;
    forget_gesture();
    if (g.spoilt) {
      return;
    }
    const dx = t.clientX - g.x;
    const dy = t.clientY - g.y;
    if (Math.hypot(dx, dy) <= TAP_SLOP) {
      full_screen();
      press(SPACE);
    } else if (Math.abs(dx) >= SWIPE_MIN && Math.abs(dx) >= Math.abs(dy)) {
      press(['s', dx > 0 ? 102 : 100]);
    } else if (Math.abs(dy) >= SWIPE_MIN && Math.abs(dy) > Math.abs(dx)) {
      press(['s', dy > 0 ? 103 : 101]);
    }
  }, {passive: false});
  canvas.addEventListener('touchcancel', forget_gesture);

  // --- a hidden tab pauses the show; shown again, it goes on ---
  document.addEventListener('visibilitychange', () => {
    if (run === null) {
      return;
    }
    if (document.visibilityState === 'hidden') {
      hold(run, 'hidden');
    } else {
      unhold(run, 'hidden');
    }
  });

  // --- a lost context: one line, the show held; restored, GL state and
  // textures made again and the show goes on where it was ---
  const lost_line = 'The browser took the show\'s graphics away; it goes on when they come back.';
  canvas.addEventListener('webglcontextlost', (e) => {
    e.preventDefault();  // else the browser never restores it
    voska.lost = true;
    if (run !== null && !run.ended) {
      hold(run, 'lost');
      say(lost_line, false);
    }
  });
  canvas.addEventListener('webglcontextrestored', () => {
    voska.lost = false;
    if (start_when_restored !== false) {
      const pictures = start_when_restored;
      start_when_restored = false;
      start_instance(pictures);
      return;
    }
    if (run === null || run.ended) {
      return;
    }
    run.gl_layer.restore();
    if (document.getElementById('notice-text').textContent === lost_line) {
      notice.hidden = true;
    }
    fit(run);
    unhold(run, 'lost');
  });

  // The test hook: the frame at the present show time drawn again and read
  // back, rows bottom first, RGBA, as base64.
  voska.read_frame = function () {
    if (run === null || run.ended || !run.started) {
      return null;
    }
    call(run, () => run.exports.web_display());
    const px = new Uint8Array(canvas.width * canvas.height * 4);
    gl.readPixels(0, 0, canvas.width, canvas.height, gl.RGBA, gl.UNSIGNED_BYTE, px);
    let s = '';
    for (let i = 0; i < px.length; i += 32768) {
      s += String.fromCharCode.apply(null, px.subarray(i, i + 32768));
    }
    return btoa(s);
  };
  // For the benchmark: n frames at the present show time drawn back to
  // back, each finished (one pixel read back) as a swap would; the ms taken.
  voska.draw_frames = function (n) {
    const px = new Uint8Array(4);
    const t0 = performance.now();
    for (let i = 0; i < n; ++i) {
      call(run, () => run.exports.web_display());
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
    }
    return performance.now() - t0;
  };
  voska.seek = function (t) {
    if (run !== null && run.started) {
      call(run, () => run.exports.web_seek(t));
    }
  };
  voska.show_time = function () {
    return run !== null && run.exports !== null ? run.exports.web_show_time() : null;
  };
  voska.paused = function () {
    return run !== null && run.exports !== null ? run.exports.web_paused() !== 0 : null;
  };

  // Browsers word a refusal by policy each their own way.
  function policy_refusal(e) {
    return /Content.Security.Policy|\bCSP\b|wasm-unsafe-eval|wasm-eval/i.test(String(e && e.message)) ||
        voska_policy_refusals.some((v) => v.uri === 'wasm-eval' || v.uri === 'eval');
  }

  function refused() {
    if (voska.state === 'failed' && document.getElementById('notice-text').textContent === voska_policy_line) {
      return;  // said already
    }
    voska.state = 'failed';
    console.error('voska: ' + voska_policy_line);
    say(voska_policy_line, false);
  }

  async function play() {
    const mine = ++generation;
    drop(run);
    run = null;
    voska.state = 'loading';
    let pictures;
    try {
      const names = Object.keys(voska_data.pictures);
      const sources = new Set(names.map((n) => voska_data.pictures[n]));
      for (const v of unpacked_pictures.keys()) {
        if (!sources.has(v)) {
          unpacked_pictures.delete(v);  // replaced since
        }
      }
      const unpacked = await Promise.all(names.map((n) => unpack_picture(voska_data.pictures[n])));
      pictures = new Map(names.map((n, i) => [voska_picture_path(n), unpacked[i]]));
      if (module === null || module_source !== voska_data.module) {
        module_source = voska_data.module;
        module = await WebAssembly.compile(await inflate(voska_data.module));
      }
      voska.times.unpacked = performance.now();
    } catch (e) {
      module = null;
      // A policy that forbids WebAssembly refuses it with an error of its own.
      if (policy_refusal(e)) {
        refused();
        return;
      }
      voska.state = 'failed';
      console.error('voska: the show\'s files are damaged: ' + e);
      say('The show\'s files are damaged: ' + e, false);
      return;
    }
    if (mine === generation) {
      start_instance(pictures);
    }
  }

  return {play, refused};
}
