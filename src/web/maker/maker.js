// The maker: a show made in the page from words and a photo by texgen's own
// code in wasm, then played in the page, saved as one HTML file or recorded
// as a video by the show's own core, frame by frame at exact show times.
// Nothing leaves the page: the files it makes are downloads from Blobs.
//
// Page parameters: ?seed=N lays the lines out from srand(N), in the show
// played here and in the video, as voska-render --seed N does.
'use strict';

// What the scripts after this one carry: texgen's module and its fonts
// (gzipped, base64), and the player's own files for the saved show.
var voska_maker_data = {texgen: null, fonts: [], player: null};

function voska_maker_texgen(base64) {
  voska_maker_data.texgen = base64;
}

function voska_maker_font(name, base64) {
  voska_maker_data.fonts.push({name: name, base64: base64});
}

function voska_maker_player(files) {
  voska_maker_data.player = files;
}

// The maker plays the show in a frame of its own; its copy of the player's
// script is for the video and the saved show.
voska_autoplay = false;

// For the tests and the curious: the maker's state and its last results.
// state: loading, ready, failed; busy while it makes, saves or records.
// photos: how many photos have been chosen and read.
var voska_maker = {state: 'loading', problems: [], times: {}, video: null, saved: null, photos: 0};

(function () {
  const picture_names = voska_show_files;  // the show's own list, in voska.js
  const show_length = 16000;  // ms; the show ends at this show time

  function decode(base64) {
    if (typeof Uint8Array.fromBase64 === 'function') {
      return Uint8Array.fromBase64(base64);
    }
    const raw = atob(base64);
    const out = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) {
      out[i] = raw.charCodeAt(i);
    }
    return out;
  }

  function encode(bytes) {
    if (typeof bytes.toBase64 === 'function') {
      return bytes.toBase64();
    }
    let s = '';
    for (let i = 0; i < bytes.length; i += 32768) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
    }
    return btoa(s);
  }

  async function through(bytes, stream) {
    const piped = new Blob([bytes]).stream().pipeThrough(stream);
    return new Uint8Array(await new Response(piped).arrayBuffer());
  }

  const inflate = (base64) => through(decode(base64), new DecompressionStream('gzip'));
  const gzip = (bytes) => through(bytes, new CompressionStream('gzip'));

  function seed_param() {
    const s = new URLSearchParams(location.search).get('seed');
    if (s !== null && /^[0-9]{1,10}$/.test(s) && Number(s) <= 4294967295) {
      return Number(s);
    }
    if (s !== null) {
      console.warn('voska: ?seed wants a number from 0 to 4294967295; the clock seeds the lines');
    }
    return null;
  }

  let form, status, maker = null, photo = null, module = null;
  let made = null;  // {key, pictures: Map 'tex/NAME' -> BMP bytes, packed: base64 of the gzipped}
  const seed = seed_param();

  function say(text) {
    status.textContent = text;
  }

  function field(name) {
    return form.elements.namedItem(name);
  }

  // texgen's messages next to the fields they concern; the rest under the form.
  function show_problems(problems) {
    voska_maker.problems = problems;
    for (const p of form.querySelectorAll('.problem')) {
      p.textContent = '';
      p.className = 'problem';
      p.hidden = true;
    }
    for (const input of form.querySelectorAll('[aria-invalid]')) {
      input.removeAttribute('aria-invalid');
    }
    for (const pr of problems) {
      const name = pr.field === null || pr.field === undefined ? '' : pr.field;
      let p = form.querySelector('.problem[data-for="' + name + '"]');
      if (p === null) {
        p = form.querySelector('.problem[data-for=""]');
      }
      p.textContent = (p.textContent ? p.textContent + '\n' : '') + pr.message;
      if (pr.severity === 'error') {
        p.classList.add('error');
        const input = field(name);
        if (input !== null && input.setAttribute) {
          input.setAttribute('aria-invalid', 'true');
        }
      } else if (!p.classList.contains('error')) {
        p.classList.add('warning');
      }
      p.hidden = false;
    }
  }

  function words() {
    const lines = [];
    for (let i = 0; i < 8; ++i) {
      lines.push(field('line' + i).value);
    }
    const font = field('font');
    return {fin: field('fin').value, soredake: field('soredake').value, lines: lines,
            photo: photo, font: font.options.length > 0 ? font.value : null};
  }

  // The pictures for the present words, made again only when they changed.
  // null, with the problems shown, when texgen refused them.
  async function make() {
    const w = words();
    const key = JSON.stringify([w.fin, w.soredake, w.lines, w.font, photo_serial]);
    if (made !== null && made.key === key) {
      show_problems(made.problems);  // words put back as they were made
      return made;
    }
    let result;
    try {
      result = maker.make(w);
    } catch (e) {
      console.error(e);
      show_problems([{field: null, severity: 'error', message: 'texgen stopped: ' + e}]);
      return null;
    }
    show_problems(result.problems || []);
    if (!result.ok) {
      return null;
    }
    const pictures = new Map();
    for (const n of picture_names) {
      pictures.set('tex/' + n, result.pictures[n]);
    }
    made = {key: key, pictures: pictures, packed: null, problems: result.problems || []};
    return made;
  }

  // The pictures as a saved show carries them: gzipped, base64.
  async function packed(m) {
    if (m.packed === null) {
      const p = {};
      await Promise.all(picture_names.map(async (n) => {
        p['tex/' + n] = encode(await gzip(m.pictures.get('tex/' + n)));
      }));
      m.packed = p;
    }
    return m.packed;
  }

  let photo_serial = 0;

  // Buttons run one job at a time; a failure anywhere is said on the page.
  let busy = false;
  function job(name, f) {
    return async () => {
      if (busy) {
        return;
      }
      busy = true;
      voska_maker.state = 'busy';
      for (const b of form.querySelectorAll('button')) {
        b.disabled = true;
      }
      try {
        await f();
      } catch (e) {
        console.error(e);
        show_problems(voska_maker.problems.concat(
          [{field: null, severity: 'error', message: name + ' failed: ' + e}]));
      } finally {
        busy = false;
        voska_maker.state = 'ready';
        for (const b of form.querySelectorAll('button')) {
          b.disabled = false;
        }
        enable_saves();
      }
    };
  }

  // --- Play: the player in a frame of its own, given the pictures ---
  const stage = () => document.getElementById('stage');
  const player = () => document.getElementById('player');

  async function play() {
    voska_maker.times = {play: performance.timeOrigin + performance.now()};
    const m = await make();
    voska_maker.times.made = performance.timeOrigin + performance.now();
    if (m === null) {
      return;
    }
    const frame = player();
    if (player_loaded === null) {
      load_player();
    }
    const loaded = player_loaded;
    player_loaded = null;  // a player page plays one show
    await loaded;
    stage().hidden = false;
    document.documentElement.classList.add('playing');
    // Copies handed over, not cloned: the maker keeps its own for the saves.
    const pictures = {};
    for (const [name, bytes] of m.pictures) {
      pictures[name] = bytes.slice();
    }
    frame.contentWindow.postMessage({voska_pictures: pictures}, '*',
                                    Object.values(pictures).map((p) => p.buffer));
    frame.focus();
  }

  // The player's page loaded ahead, its script compiled, waiting for
  // pictures; null once Play has taken it.
  let player_loaded = null;
  function load_player() {
    const frame = player();
    player_loaded = new Promise((resolve) => {
      frame.addEventListener('load', resolve, {once: true});
      frame.src = 'player.html' + (seed !== null ? '?seed=' + seed : '');
    });
  }

  // The show that played is ended by a fresh player page, made ready for
  // the next Play.
  function close_stage() {
    load_player();
    stage().hidden = true;
    document.documentElement.classList.remove('playing');
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    }
  }

  function download(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], {type: type}));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // --- Save the show: one HTML file, as voska-web OUT.html writes it ---
  function can_save_show() {
    const p = voska_maker_data.player;
    return typeof voska_one_file === 'function' && p !== null && typeof p['voska.css'] === 'string';
  }

  function enable_saves() {
    document.getElementById('save-show').disabled = busy || !can_save_show();
    document.getElementById('save-video').disabled = busy || typeof VideoEncoder === 'undefined';
  }

  async function save_show() {
    const m = await make();
    if (m === null) {
      return;
    }
    // The parts in the order voska-web writes them: the player's script, the
    // module, then the pictures in the show's order.
    const p = voska_maker_data.player;
    const pictures = await packed(m);
    const parts = [p['voska.js'], 'voska_module("' + voska_data.module + '");\n'];
    for (const n of picture_names) {
      parts.push('voska_picture("tex/' + n + '", "' + pictures['tex/' + n] + '");\n');
    }
    const html = voska_one_file(p['index.html'], p['voska.css'], parts);
    const file = new Blob([html], {type: 'text/html'});
    voska_maker.saved = file.size;
    download(file, 'voska-show.html', 'text/html');
  }

  // --- Save a video: the show's core draws each frame at its show time ---
  const codecs = [
    {codec: 'avc1.640033', mux: 'avc', container: 'mp4'},  // High 5.1: any size chosen here
    {codec: 'avc1.42003e', mux: 'avc', container: 'mp4'},
    {codec: 'vp09.00.41.08', mux: 'vp9', container: 'webm'},
    {codec: 'vp8', mux: 'vp8', container: 'webm'},
  ];

  async function pick_codec(width, height, fps) {
    for (const c of codecs) {
      const config = {codec: c.codec, width: width, height: height, framerate: fps,
                      bitrate: Math.round(width * height * fps * 0.15),
                      latencyMode: 'quality'};
      if (c.mux === 'avc') {
        config.avc = {format: 'avc'};
      }
      try {
        const s = await VideoEncoder.isConfigSupported(config);
        if (s.supported) {
          return [c, s.config];
        }
      } catch (e) {
        // a codec string this browser does not parse: the next one
      }
    }
    return [null, null];
  }

  // A show of its own on the video's canvas, started as the player starts it.
  async function video_show(canvas, pictures, width, height) {
    canvas.width = width;
    canvas.height = height;
    const gl = canvas.getContext('webgl', {alpha: false, depth: false, stencil: false,
                                           antialias: false, premultipliedAlpha: false,
                                           preserveDrawingBuffer: true});
    if (gl === null) {
      throw new Error('this browser gives the page no WebGL, which the show draws with');
    }
    if (module === null) {
      module = await WebAssembly.compile(await inflate(voska_data.module));
    }
    let exports = null;
    const memory = () => exports.memory.buffer;
    const gl_layer = voska_gl(gl, memory, voska_font, () => 1);  // glyphs as the recorder's
    const errors = [];
    const wasi = voska_wasi(memory, pictures, {}, (fd, text) => {
      if (fd === 2 && !/^(file   |size   |bufsize|texmode): /.test(text)) {
        errors.push(text);
      }
    });
    const platform = {post_redisplay() {}, idle() {}, glyph: gl_layer.glyph,
                      glyph_width: gl_layer.glyph_width, now: () => 0};
    const instance = new WebAssembly.Instance(module, {env: gl_layer, wasi_snapshot_preview1: wasi,
                                                       voska: platform});
    exports = instance.exports;
    try {
      exports._initialize();
      exports.web_start(seed !== null ? 1 : 0, seed !== null ? seed : Math.floor(Math.random() * 4294967296));
      exports.web_reshape(width, height);
    } catch (e) {
      throw new Error(e instanceof voska_exit ? errors.join(' ') || 'the show did not start' : e);
    }
    return {draw: (t) => exports.web_draw_at(t), release: () => gl_layer.release()};
  }

  async function save_video() {
    const m = await make();
    if (m === null) {
      return;
    }
    const [width, height] = field('video-size').value.split('x').map(Number);
    const fps = Number(field('video-fps').value);
    const [choice, config] = await pick_codec(width, height, fps);
    if (choice === null) {
      throw new Error('this browser encodes no H.264, VP9 or VP8 video at ' + width + 'x' + height);
    }
    const bar = document.getElementById('video-progress');
    const note = document.getElementById('video-status');
    bar.hidden = false;
    note.hidden = false;
    bar.value = 0;
    note.textContent = 'Recording ' + width + 'x' + height + ' at ' + fps + ' frames a second (' +
                       (choice.container === 'mp4' ? 'MP4, H.264' : 'WebM, ' + choice.mux.toUpperCase()) + ')';
    const started = performance.now();

    const M = Mediabunny;
    const output = new M.Output({
      format: choice.container === 'mp4' ? new M.Mp4OutputFormat({fastStart: 'in-memory'})
                                         : new M.WebMOutputFormat(),
      target: new M.BufferTarget(),
    });
    const source = new M.EncodedVideoPacketSource(choice.mux);
    output.addVideoTrack(source, {frameRate: fps});
    await output.start();

    let failure = null;
    let muxing = Promise.resolve();
    const encoder = new VideoEncoder({
      output: (chunk, meta) => {
        const packet = M.EncodedPacket.fromEncodedChunk(chunk);
        muxing = muxing.then(() => source.add(packet, meta)).catch((e) => { failure = failure || e; });
      },
      error: (e) => { failure = failure || e; },
    });
    encoder.configure(config);

    const canvas = document.getElementById('video-canvas');
    const show = await video_show(canvas, m.pictures, width, height);
    const count = Math.ceil(show_length * fps / 1000);
    try {
      for (let i = 0; i < count && failure === null; ++i) {
        // The show time of frame i: floor, as the recorder takes it.
        const t = Math.floor(i * 1000 / fps);
        show.draw(t);
        const frame = new VideoFrame(canvas, {timestamp: Math.round(i * 1e6 / fps),
                                              duration: Math.round(1e6 / fps)});
        encoder.encode(frame, {keyFrame: i % (fps * 2) === 0});
        frame.close();
        // Backpressure: the encoder's queue kept short, the page kept live.
        while (encoder.encodeQueueSize > 4 && failure === null) {
          await new Promise((r) => setTimeout(r, 0));
        }
        if (i % 8 === 7) {
          bar.value = (i + 1) / count;
          await new Promise((r) => setTimeout(r, 0));
        }
      }
      if (failure === null) {
        await encoder.flush();
      }
      await muxing;
    } finally {
      show.release();
      if (encoder.state !== 'closed') {
        encoder.close();
      }
    }
    if (failure !== null) {
      throw failure;
    }
    await output.finalize();
    const bytes = new Uint8Array(output.target.buffer);
    const seconds = (performance.now() - started) / 1000;
    bar.value = 1;
    note.textContent = 'Recorded ' + count + ' frames in ' + seconds.toFixed(1) + ' s';
    voska_maker.video = {container: choice.container, codec: choice.codec, width: width, height: height,
                         fps: fps, frames: count, bytes: bytes.length, seconds: seconds};
    download(bytes, 'voska-show.' + choice.container, choice.container === 'mp4' ? 'video/mp4' : 'video/webm');
  }

  // --- start: texgen loaded, the fields filled with its defaults ---
  async function start() {
    form = document.getElementById('maker');
    status = document.getElementById('status');
    const lines = document.getElementById('lines');
    for (let i = 0; i < 8; ++i) {
      const label = document.createElement('label');
      // Numbered from 0, as texgen's --line N and its messages number them.
      label.textContent = 'Line ' + i + (i === 7 ? ' (made, never shown)' : '') + ' ';
      const input = document.createElement('input');
      input.type = 'text';
      input.name = 'line' + i;
      input.dir = 'auto';
      label.appendChild(input);
      const p = document.createElement('p');
      p.className = 'problem';
      p.dataset.for = 'line' + i;
      p.hidden = true;
      lines.appendChild(label);
      lines.appendChild(p);
    }
    if (typeof voska_texgen_load !== 'function' || voska_maker_data.texgen === null) {
      voska_maker.state = 'failed';
      say('This maker is incomplete: texgen\'s module is missing.');
      return;
    }
    if (typeof DecompressionStream === 'undefined' || typeof CompressionStream === 'undefined') {
      voska_maker.state = 'failed';
      say('This browser cannot make the show: it has no CompressionStream.');
      return;
    }
    try {
      const fonts = await Promise.all(voska_maker_data.fonts.map(
        async (f) => ({name: f.name, bytes: await inflate(f.base64)})));
      maker = await voska_texgen_load(await inflate(voska_maker_data.texgen), fonts);
    } catch (e) {
      voska_maker.state = 'failed';
      console.error(e);
      say('The maker could not start: ' + e);
      return;
    }
    const d = maker.defaults;
    field('fin').value = d.fin;
    field('soredake').value = d.soredake;
    for (let i = 0; i < 8; ++i) {
      field('line' + i).value = d.lines[i];
    }
    const font = field('font');
    for (const f of voska_maker_data.fonts) {
      font.add(new Option(f.name, f.name));
    }
    document.getElementById('font-choice').hidden = voska_maker_data.fonts.length < 2;
    document.getElementById('font-names').textContent =
        voska_maker_data.fonts.map((f) => f.name.replace(/\.[^.]*$/, '')).join(', ');

    field('photo').addEventListener('change', job('Reading the photo', async () => {
      const file = field('photo').files[0];
      photo = file ? new Uint8Array(await file.arrayBuffer()) : null;
      ++photo_serial;
      try {
        await make();
      } finally {
        voska_maker.photos = photo_serial;
      }
    }));
    document.getElementById('no-photo').addEventListener('click', () => {
      field('photo').value = '';
      photo = null;
      ++photo_serial;
    });
    document.getElementById('play').addEventListener('click', job('Playing', play));
    document.getElementById('save-show').addEventListener('click', job('Saving the show', save_show));
    document.getElementById('save-video').addEventListener('click', job('Recording', save_video));
    document.getElementById('stage-close').addEventListener('click', close_stage);
    window.addEventListener('message', (e) => {
      if (e.source === player().contentWindow && e.data && e.data.voska_times) {
        Object.assign(voska_maker.times, e.data.voska_times);
      }
    });
    form.addEventListener('submit', (e) => e.preventDefault());
    for (const b of form.querySelectorAll('button')) {
      b.disabled = false;
    }
    enable_saves();
    load_player();
    // The default words made ahead, so that Play has them at once.  Words
    // are made again on Play, not as a field is left: a message appearing
    // then would move the button under the pointer.
    await make();
    voska_maker.state = 'ready';
    say(seed !== null ? 'The lines are laid out from seed ' + seed + '.' : '');
  }

  // A failure the code did not expect is said on the page, never left as a
  // silent console line.
  window.addEventListener('error', (e) => {
    if (status) {
      say('Something went wrong: ' + e.message);
    }
  });
  window.addEventListener('unhandledrejection', (e) => {
    console.error(e.reason);
    if (status) {
      say('Something went wrong: ' + e.reason);
    }
  });
  document.addEventListener('DOMContentLoaded', start);
})();
