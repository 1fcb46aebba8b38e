// The browser's platform and the page around the show: the module and the
// pictures unpacked from the scripts beside this one, the canvas that fills
// the window, the frame loop on requestAnimationFrame (idle() while the show
// runs, display() when a redraw was asked for), the keys as GLUT delivers
// them, the clock, the one-second wait on the page's timers, and the end.
//
// Page parameters: ?fps starts with the frame-rate display on (as
// VOSKA_SHOW_FPS does on the desktop); ?seed=N lays the lines out from
// srand(N) (as voska-render --seed does); ?windowed never asks for full
// screen (for a show inside another page).
'use strict';

var voska_data = {module: null, pictures: {}};

function voska_module(base64) {
  voska_data.module = base64;
}

function voska_picture(name, base64) {
  voska_data.pictures[name] = base64;
}

// What the tests and the curious can read: the page's state and frames.
// times: ms from the page's opening to the pictures and module unpacked,
// to the show loaded (my_init and init2 done) and to the first frame.
var voska = {state: 'loading', frames: 0, messages: [], times: {}};

function voska_play() {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('show');
  const notice = document.getElementById('notice');
  const notice_text = document.getElementById('notice-text');
  const again = document.getElementById('again');

  function say(text, offer_again) {
    notice_text.textContent = text;
    again.hidden = !offer_again;
    notice.hidden = false;
  }

  const gl = canvas.getContext('webgl', {alpha: false, depth: false, stencil: false, antialias: false,
                                          premultipliedAlpha: false, preserveDrawingBuffer: false});
  if (gl === null) {
    voska.state = 'failed';
    say('This browser cannot play the show: it has no WebGL, which the show draws with.', false);
    return;
  }
  if (typeof DecompressionStream === 'undefined') {
    voska.state = 'failed';
    say('This browser cannot play the show: it cannot unpack it (no DecompressionStream).', false);
    return;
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

  let module = null;
  let pictures = null;
  let run = null;  // the running instance's state

  function start_instance() {
    const r = {
      exports: null, gl_layer: null, idle_on: true, redisplay: false, raf: false,
      ended: false, started: false, queued: [], errors: [],
    };
    run = r;
    voska.state = 'loading';
    voska.frames = 0;
    voska.messages = [];
    const memory = () => r.exports.memory.buffer;
    r.gl_layer = voska_gl(gl, memory, voska_font);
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
    const instance = new WebAssembly.Instance(module, {env: r.gl_layer, wasi_snapshot_preview1: wasi, voska: platform});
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
    // The frame loop begins when the wait of init2 is over; keys pressed
    // meanwhile wait for it, as a window's events wait for its event loop.
    const begin = () => {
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
    if (r.redisplay) {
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
    call(r, () => (k[0] === 'k' ? r.exports.web_keyboard(k[1]) : r.exports.web_special(k[1])));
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
  window.addEventListener('resize', () => run !== null && fit(run));
  (function watch_ratio() {
    const q = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    q.addEventListener('change', () => {
      if (run !== null) {
        fit(run);
      }
      watch_ratio();
    }, {once: true});
  })();

  let asked_full_screen = params.has('windowed');
  function full_screen() {
    if (!asked_full_screen) {
      asked_full_screen = true;
      if (document.fullscreenEnabled) {
        document.documentElement.requestFullscreen().catch(() => {});
      }
    }
  }
  canvas.addEventListener('pointerdown', full_screen);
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
    if (run.started) {
      deliver(run, k);
    } else {
      run.queued.push(k);
    }
  });
  again.addEventListener('click', () => {
    notice.hidden = true;
    start_instance();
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

  (async function unpack() {
    try {
      const names = Object.keys(voska_data.pictures);
      const unpacked = await Promise.all(names.map((n) => inflate(voska_data.pictures[n])));
      pictures = new Map(names.map((n, i) => [n, unpacked[i]]));
      module = await WebAssembly.compile(await inflate(voska_data.module));
      voska.times.unpacked = performance.now();
    } catch (e) {
      voska.state = 'failed';
      console.error('voska: the show\'s files are damaged: ' + e);
      say('The show\'s files are damaged: ' + e, false);
      return;
    }
    start_instance();
  })();
}
