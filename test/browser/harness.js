// Debian's Chromium and Firefox ESR driven by puppeteer-core (CDP to
// Chromium, WebDriver BiDi to Firefox) for the page's tests: a fresh
// profile each time, no network, the show's own test hooks (voska.state,
// read_frame, seek), voska-render's stills to hold frames against, and a
// small web server on 127.0.0.1.
'use strict';

const child_process = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const url = require('node:url');
const zlib = require('node:zlib');

const puppeteer = require('puppeteer-core');

// Waits bound a hang only; a busy machine must not fail a test.
const PATIENCE_MS = 120000;

const BROWSERS = {
  chromium: process.env.VOSKA_CHROMIUM || '/usr/bin/chromium',
  firefox: process.env.VOSKA_FIREFOX || '/usr/bin/firefox-esr',
};

let sandbox = null;

// As browser.py: Chromium's sandbox cannot start as root, nor where no user
// namespace may be made; there it runs without, on the tests' own pages.
function sandbox_works() {
  if (sandbox === null) {
    sandbox = false;
    if (process.getuid() !== 0) {
      const r = child_process.spawnSync('unshare', ['--user', 'true'], {stdio: 'ignore'});
      sandbox = r.status === 0;
    }
  }
  return sandbox;
}

class Browser {
  // engine: 'chromium' or 'firefox'.  Firefox draws WebGL only with a
  // display, even headless: the test runs under an Xvfb of its own
  // (scripts/with-xvfb) and Firefox is given it.
  // downloads: a folder where the page's downloads go without asking.
  static async open(engine, {width = 1024, height = 1024, ratio = 1, downloads = null} = {}) {
    const b = new Browser();
    b.engine = engine;
    b.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'voska-' + engine + '-'));
    const options = {
      executablePath: BROWSERS[engine],
      headless: true,
      userDataDir: b.profile,
      protocolTimeout: PATIENCE_MS,
      timeout: PATIENCE_MS,
      // No windows of the driver's own sizing: the viewport is set below.
      defaultViewport: null,
    };
    if (engine === 'chromium') {
      options.browser = 'chrome';
      options.args = ['--no-first-run', '--no-default-browser-check',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--disable-quic', '--disable-extensions', '--disable-default-apps',
        '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--mute-audio',
        '--window-size=' + (width + 64) + ',' + (height + 200)];
      if (!sandbox_works()) {
        options.args.push('--no-sandbox');
      }
    } else {
      if (!process.env.DISPLAY) {
        throw new Error('Firefox draws WebGL only on a display: run under scripts/with-xvfb');
      }
      options.browser = 'firefox';
      options.args = ['--width=' + (width + 64), '--height=' + (height + 200)];
      // Firefox waits for ever without a HOME it can write, which not every
      // user has (nobody's is /nonexistent): one of its own, beside the
      // profile.
      const home = path.join(b.profile, 'home');
      fs.mkdirSync(home);
      options.userDataDir = path.join(b.profile, 'profile');
      fs.mkdirSync(options.userDataDir);
      options.env = Object.assign({}, process.env, {HOME: home});
      options.extraPrefsFirefox = {
        // Nothing of its own over the network; no first-run pages.
        'network.proxy.type': 0,
        'app.update.enabled': false,
        'browser.shell.checkDefaultBrowser': false,
        'datareporting.policy.dataSubmissionEnabled': false,
        'toolkit.telemetry.enabled': false,
        'extensions.update.enabled': false,
        'browser.safebrowsing.malware.enabled': false,
        'browser.safebrowsing.phishing.enabled': false,
        'media.autoplay.default': 0,
        // Mesa's llvmpipe is a software renderer, which Firefox's WebGL
        // refuses by default.
        'webgl.force-enabled': true,
      };
      if (downloads !== null) {
        Object.assign(options.extraPrefsFirefox, {
          'browser.download.folderList': 2,
          'browser.download.dir': downloads,
          'browser.download.useDownloadDir': true,
          'browser.download.start_downloads_in_tmp_dir': false,
          'browser.download.always_ask_before_handling_new_types': false,
          'browser.download.alwaysOpenPanel': false,
          'browser.helperApps.neverAsk.saveToDisk': 'text/html,video/mp4,video/webm',
        });
      }
    }
    try {
      b.browser = await puppeteer.launch(options);
      b.page = (await b.browser.pages())[0] || await b.browser.newPage();
      await b.size(width, height, ratio);
      if (downloads !== null && engine === 'chromium') {
        const session = await b.browser.target().createCDPSession();
        await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
      }
    } catch (e) {
      await b.close();
      throw e;
    }
    b.log = [];
    b.page.on('console', (m) => b.log.push({type: m.type(), text: m.text(),
                                             url: (m.location() || {}).url || ''}));
    b.page.on('pageerror', (e) => b.log.push({type: 'pageerror', text: String(e)}));
    return b;
  }

  async size(width, height, ratio = 1) {
    await this.page.setViewport({width, height, deviceScaleFactor: ratio});
  }

  async close() {
    try {
      if (this.browser) {
        await this.browser.close();
      }
    } finally {
      fs.rmSync(this.profile, {recursive: true, force: true});
    }
  }

  async goto(url) {
    this.log = [];
    await this.page.goto(url, {waitUntil: 'load', timeout: PATIENCE_MS});
  }

  js(f, ...args) {
    return this.page.evaluate(f, ...args);
  }

  state() {
    return this.js(() => (typeof voska === 'undefined' ? null : voska.state));
  }

  // Polls f in the page (a function of no arguments, or a string) until it
  // is truthy; its value.
  async wait_for(f, what) {
    const end = Date.now() + PATIENCE_MS;
    for (;;) {
      const v = await this.js(f);
      if (v) {
        return v;
      }
      if (Date.now() > end) {
        throw new Error('waited ' + PATIENCE_MS / 1000 + ' s for ' + what);
      }
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  async wait_state(...states) {
    await this.wait_for('typeof voska !== "undefined" && ' + JSON.stringify(states) +
                        '.includes(voska.state)', 'the page to be ' + states.join(' or '));
    return this.state();
  }

  async key(name) {
    await this.page.keyboard.press(name);
  }

  // Pauses the show (space, which the page hands the show as it comes),
  // once its frame loop has drawn.
  async pause() {
    await this.wait_for('voska.frames > 0', 'a first frame');
    await this.key(' ');
  }

  // The frame at the present show time, drawn again and read back: RGB,
  // rows top first.
  async frame() {
    const [w, h, data] = await this.js(() => {
      const c = document.getElementById('show');
      return [c.width, c.height, voska.read_frame()];
    });
    if (data === null) {
      throw new Error('no frame to read: the show is not playing');
    }
    const rgba = Buffer.from(data, 'base64');
    const rgb = Buffer.alloc(w * h * 3);
    for (let y = 0; y < h; ++y) {
      const from = (h - 1 - y) * w * 4;
      for (let x = 0; x < w; ++x) {
        rgb[(y * w + x) * 3] = rgba[from + x * 4];
        rgb[(y * w + x) * 3 + 1] = rgba[from + x * 4 + 1];
        rgb[(y * w + x) * 3 + 2] = rgba[from + x * 4 + 2];
      }
    }
    return {width: w, height: h, rgb};
  }

  // Errors on the console, but for the favicon that a browser asks a server
  // for on its own (the page names none).
  errors() {
    return this.log.filter((m) => (m.type === 'error' || m.type === 'pageerror') &&
                                  !/\/favicon\.ico$/.test(m.url)).map((m) => m.text);
  }

  // The show's own lines on the console (key: a(97), the loader's reports).
  lines() {
    return this.log.filter((m) => m.type === 'log' || m.type === 'error').map((m) => m.text);
  }
}

// A PNG of voska-render's (8 bits, RGB or RGBA, not interlaced) as RGB.
function read_png(file) {
  const b = fs.readFileSync(file);
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  while (at < b.length) {
    const n = b.readUInt32BE(at);
    const type = b.toString('latin1', at + 4, at + 8);
    const body = b.subarray(at + 8, at + 8 + n);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0 || (body[9] !== 2 && body[9] !== 6)) {
        throw new Error(file + ': not an 8-bit RGB or RGBA PNG without interlace');
      }
      channels = body[9] === 2 ? 3 : 4;
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + n;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const px = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? px[y * stride + i - channels] : 0;
      const up = y > 0 ? px[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? px[(y - 1) * stride + i - channels] : 0;
      let v;
      switch (filter) {
        case 0: v = line[i]; break;
        case 1: v = line[i] + a; break;
        case 2: v = line[i] + up; break;
        case 3: v = line[i] + ((a + up) >> 1); break;
        case 4: {
          const p = a + up - c;
          const pa = Math.abs(p - a), pb = Math.abs(p - up), pc = Math.abs(p - c);
          v = line[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? up : c);
          break;
        }
        default: throw new Error(file + ': PNG filter ' + filter);
      }
      px[y * stride + i] = v & 255;
    }
  }
  if (channels === 3) {
    return {width, height, rgb: px};
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) {
    px.copy(rgb, i * 3, i * 4, i * 4 + 3);
  }
  return {width, height, rgb};
}

// How two frames differ: pixels whose largest channel difference is over 2,
// over 8, over 32, and the largest; pixels inside mask (x0, y0, x1, y1,
// rows top first) left out.
function diff_counts(a, b, mask = null) {
  if (a.width !== b.width || a.height !== b.height) {
    throw new Error('frames of ' + a.width + 'x' + a.height + ' and ' + b.width + 'x' + b.height);
  }
  let over2 = 0;
  let over8 = 0;
  let over32 = 0;
  let largest = 0;
  for (let y = 0; y < a.height; ++y) {
    for (let x = 0; x < a.width; ++x) {
      if (mask && x >= mask[0] && x < mask[2] && y >= mask[1] && y < mask[3]) {
        continue;
      }
      const i = (y * a.width + x) * 3;
      const d = Math.max(Math.abs(a.rgb[i] - b.rgb[i]), Math.abs(a.rgb[i + 1] - b.rgb[i + 1]),
                         Math.abs(a.rgb[i + 2] - b.rgb[i + 2]));
      over2 += d > 2;
      over8 += d > 8;
      over32 += d > 32;
      largest = Math.max(largest, d);
    }
  }
  return {over2, over8, over32, largest};
}

// voska-render's stills of the build's pictures at the given times, with no
// display; the file of each time.
function render(build, out, times, seed, size = '1024x1024') {
  const env = Object.assign({}, process.env);
  delete env.DISPLAY;
  const r = child_process.spawnSync(path.join(build, 'tools/render/voska-render'),
    ['--size', size, '--seed', String(seed), out].concat(times.map(String)),
    {cwd: build, env, stdio: ['ignore', 'ignore', 'inherit'], timeout: 600000});
  if (r.status !== 0) {
    throw new Error('voska-render failed: ' + (r.error || r.status));
  }
  const files = {};
  for (const t of times) {
    files[t] = path.join(out, 'frame-' + String(t).padStart(5, '0') + '.png');
  }
  return files;
}

// voska-web --tex tex out: the folder, or one file for an out in .html.
function publish(build, tex, out) {
  const r = child_process.spawnSync(path.join(build, 'tools/web/voska-web'), ['--tex', tex, out],
    {stdio: ['ignore', 'inherit', 'inherit'], timeout: 600000});
  if (r.status !== 0) {
    throw new Error('voska-web failed: ' + (r.error || r.status));
  }
  return out;
}

const TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
               '.css': 'text/css; charset=utf-8'};

// A static server of folder on 127.0.0.1, with these headers on every
// answer; {url, close()}.
async function serve(folder, headers = {}) {
  const root = fs.realpathSync(folder);
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) ||
        !fs.statSync(file).isFile()) {
      res.writeHead(404, headers);
      res.end();
      return;
    }
    res.writeHead(200, Object.assign({
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
    }, headers));
    res.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: 'http://127.0.0.1:' + server.address().port + '/',
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

function file_url(file, query = '') {
  return url.pathToFileURL(path.resolve(file)).href + query;
}

module.exports = {Browser, PATIENCE_MS, read_png, diff_counts, render, publish, serve, file_url};
