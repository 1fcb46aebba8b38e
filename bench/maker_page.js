// The maker (voska-web --maker) in headless Chromium: what a browser loads
// before first use (each file gzipped as a server would send it), the saved
// show's size for texgen's default words and photo, the time from Play to
// the show loaded and to its first frame (the show's own one-second wait
// inside it), and the time a video takes to record.  Prints a Markdown
// section.
//
//   NODE_PATH=build/test-node/node_modules node bench/maker_page.js BUILD_DIR [ROUNDS]
'use strict';

const child_process = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const h = require('../test/browser/harness.js');

const [BUILD, ROUNDS] = [path.resolve(process.argv[2]), Number(process.argv[3] || 5)];

const median = (v) => v.slice().sort((a, c) => a - c)[Math.floor(v.length / 2)];
const mb = (n) => (n / 1e6).toFixed(2) + ' MB';

async function main() {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'voska-bench-maker-'));
  const site = path.join(tmp, 'maker');
  const downloads = path.join(tmp, 'downloads');
  fs.mkdirSync(downloads);
  const r = child_process.spawnSync(path.join(BUILD, 'tools/web/voska-web'), ['--maker', site],
                                    {encoding: 'utf8'});
  if (r.status !== 0) {
    throw new Error('voska-web --maker: ' + r.stderr);
  }
  const out = ['## Maker', ''];
  let raw = 0;
  let packed = 0;
  const rows = [];
  for (const f of fs.readdirSync(site).sort()) {
    const bytes = fs.readFileSync(path.join(site, f));
    const gz = zlib.gzipSync(bytes, {level: 9}).length;
    raw += bytes.length;
    packed += gz;
    rows.push('| ' + f + ' | ' + bytes.length + ' | ' + gz + ' |');
  }
  const b = await h.Browser.open('chromium', {width: 1920, height: 1080, downloads});
  try {
    const page = h.file_url(path.join(site, 'index.html'), '?seed=4');
    const loaded = [];
    const first = [];
    const fresh = [];
    for (let i = 0; i < ROUNDS; ++i) {
      await b.goto(page);
      await b.wait_for('voska_maker.state === "ready"', 'the maker');
      await b.page.click('#play');
      await b.wait_for('voska_maker.times.first_frame !== undefined', 'the first frame');
      const t = await b.js(() => voska_maker.times);
      loaded.push(t.loaded - t.play);
      first.push(t.first_frame - t.play);
      // Words changed just before Play: the pictures made on the click.
      await b.page.click('#stage-close');
      await b.page.$eval('[name=fin]', (e, n) => { e.value = 'round ' + n; }, i);
      await b.page.click('#play');
      await b.wait_for('voska_maker.times.first_frame !== undefined', 'the first frame');
      const u = await b.js(() => voska_maker.times);
      fresh.push([u.made - u.play, u.loaded - u.play, u.first_frame - u.play]);
    }
    await b.goto(page);
    await b.wait_for('voska_maker.state === "ready"', 'the maker');
    await b.page.click('#save-show');
    await b.wait_for('voska_maker.state === "ready" && voska_maker.saved !== null', 'the saved show');
    const saved = await b.js(() => voska_maker.saved);
    const videos = [];
    for (const [size, fps] of [['1920x1080', 60], ['1280x720', 30]]) {
      await b.page.select('[name=video-size]', size);
      await b.page.select('[name=video-fps]', String(fps));
      await b.page.click('#save-video');
      await b.wait_for('voska_maker.state === "ready" && voska_maker.video !== null && ' +
                       'voska_maker.video.width === ' + size.split('x')[0], 'the video');
      videos.push(await b.js(() => voska_maker.video));
    }
    const cpus = os.cpus().length;
    out.push('Headless Chromium, SwiftShader\'s WebGL, ' + cpus + ' CPUs (shared, load ' +
             os.loadavg()[0].toFixed(0) + ' at the end), ' + new Date().toISOString().slice(0, 10) +
             '.', '');
    out.push('- To first use: ' + mb(packed) + ' gzipped (' + mb(raw) + ' as stored), every file of ' +
             'the folder, which the maker and its player load before the first Play.');
    out.push('- The saved show, texgen\'s default words and photo: ' + mb(saved) + '.');
    out.push('- Play to the show loaded (pictures made and unpacked, my_init done), median of ' +
             ROUNDS + ': ' + median(loaded).toFixed(0) + ' ms; to its first frame, the show\'s ' +
             'own one-second wait included: ' + median(first).toFixed(0) + ' ms. These words ' +
             'were made as the page opened; with a field changed just before Play, texgen ' +
             'makes the pictures on the click: ' + median(fresh.map((f) => f[0])).toFixed(0) +
             ' ms, then loaded at ' + median(fresh.map((f) => f[1])).toFixed(0) + ' ms and the ' +
             'first frame at ' + median(fresh.map((f) => f[2])).toFixed(0) + ' ms.');
    for (const v of videos) {
      out.push('- Video ' + v.width + 'x' + v.height + ' at ' + v.fps + ' fps (' + v.frames +
               ' frames, ' + v.codec + ' in ' + v.container.toUpperCase() + ', ' + mb(v.bytes) + '): ' +
               v.seconds.toFixed(1) + ' s to record 16 s of show.');
    }
    out.push('', '| file | bytes | gzipped |', '|---|---:|---:|', ...rows);
  } finally {
    await b.close();
    fs.rmSync(tmp, {recursive: true, force: true});
  }
  console.log(out.join('\n'));
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
