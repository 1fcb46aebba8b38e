# The maker (voska-web --maker) in headless Chromium: words and a photo
# made into a show in the page, played there, saved as one file and played
# again from disk in a fresh browser, recorded as a video; each against
# texgen and voska-render of the same words, photo and seed.  Bad input
# shown next to its field; the folder from a server under a strict CSP,
# asking nothing of any other origin.  One browser a class; each class is
# one CTest test:
#
#   test_maker.py BUILD_DIR CLASS
import functools
import http.server
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from PIL import Image, ImageChops, ImageDraw, ImageStat

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, PATIENCE  # noqa: E402

BUILD = None
SEED = 9

# Words in three scripts' worth of Latin, with characters outside ASCII.
WORDS = {'fin': 'Ende', 'soredake': 'das war\u2019s', 'line0': 'Gr\u00fc\u00dfe aus K\u00f6ln',
         'line3': 'bis bald', 'line5': '\u00e7a va? tr\u00e8s bien'}

# (time, largest difference, pixels over 8 of 1024 x 1024): as the player's
# own frames test holds the page against the recorder.
FRAMES = [(102, 0, 0), (5100, 0, 0), (9000, 2, 0), (11000, 2, 0), (12300, 40, 200),
          (13500, 40, 400)]


# The pause label, which the recorder never draws: "- pause -" from x 467 at
# y 512, 14 rows from y 509, up to 2 units of shake either way.
LABEL = (462, 1024 - 512 - 14, 514, 1024 - 512 + 7)


def diff_counts(img, ref):
    """(pixels off by more than 8, largest difference), the pause label left out."""
    d = ImageChops.difference(img, ref).convert('L')
    d.paste(0, LABEL)
    h = d.histogram()
    return sum(h[9:]), max(i for i in range(256) if h[i])


def psnr(a, b):
    """Over all three channels, in dB."""
    d = ImageChops.difference(a.convert('RGB'), b.convert('RGB'))
    mse = sum(v * v for v in ImageStat.Stat(d).rms) / 3
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def texgen(out, words, photo):
    """texgen's pictures of the same words and photo, into out/tex."""
    args = [os.path.join(BUILD, 'tools/texgen/texgen'), '--out', os.path.join(out, 'tex')]
    for k, v in words.items():
        if k.startswith('line'):
            args += ['--line', '%s=%s' % (k[4:], v)]
        else:
            args += ['--' + k, v]
    if photo is not None:
        args += ['--photo', photo]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=600)
    return out


def render(folder, out_dir, times, size):
    """voska-render's PNGs of folder/tex, with no display."""
    env = dict(os.environ)
    env.pop('DISPLAY', None)
    subprocess.run([os.path.join(BUILD, 'tools/render/voska-render'), '--size', size,
                    '--seed', str(SEED), out_dir] + [str(t) for t in times],
                   cwd=folder, env=env, check=True, stdout=subprocess.DEVNULL, timeout=600)
    return {t: os.path.join(out_dir, 'frame-%05d.png' % t) for t in times}


def write_photo(path):
    """A photo of our own: a gradient with shapes, wider than high."""
    img = Image.new('RGB', (800, 600))
    px = img.load()
    for y in range(600):
        for x in range(800):
            px[x, y] = (x * 255 // 799, y * 255 // 599, 128)
    d = ImageDraw.Draw(img)
    d.ellipse((250, 150, 550, 450), fill=(250, 240, 20))
    d.rectangle((100, 400, 200, 580), fill=(20, 20, 200))
    img.save(path)
    return path


class Maker(unittest.TestCase):
    """The maker published, one browser that keeps its downloads."""
    size = (1024, 1024)

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='voska-maker-test-')
        cls.site = os.path.join(cls.tmp, 'maker')
        r = subprocess.run([os.path.join(BUILD, 'tools/web/voska-web'), '--maker', cls.site],
                           stderr=subprocess.PIPE, text=True, timeout=600)
        if r.returncode != 0:
            raise AssertionError('voska-web --maker: ' + r.stderr)
        cls.downloads = os.path.join(cls.tmp, 'downloads')
        os.mkdir(cls.downloads)
        cls.photo = write_photo(os.path.join(cls.tmp, 'photo.png'))
        cls.b = Browser(*cls.size)
        cls.b.driver.execute_cdp_cmd('Browser.setDownloadBehavior',
                                     {'behavior': 'allow', 'downloadPath': cls.downloads})

    @classmethod
    def tearDownClass(cls):
        cls.b.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def open_maker(self, query='?seed=%d' % SEED, base=None):
        self.b.driver.switch_to.default_content()
        self.b.open((base or 'file://' + self.site) + '/index.html' + query)
        state = self.b.wait_for('return ["ready", "failed"].includes(voska_maker.state) && '
                                'voska_maker.state', 'the maker')
        self.assertEqual(state, 'ready',
                         self.b.js('return document.getElementById("status").textContent'))

    def field(self, name):
        return self.b.driver.find_element('name', name)

    def enter(self, words, photo):
        for k, v in words.items():
            e = self.field(k)
            e.clear()
            e.send_keys(v)
            self.assertEqual(e.get_attribute('value'), v)
        if photo is not None:
            self.field('photo').send_keys(photo)
            self.wait_ready()

    def wait_ready(self):
        self.b.wait_for('return voska_maker.state === "ready"', 'the maker to finish')

    def click(self, id):
        self.b.driver.find_element('id', id).click()
        self.wait_ready()

    def downloaded(self, name):
        path = os.path.join(self.downloads, name)
        end = time.monotonic() + PATIENCE
        while time.monotonic() < end:
            if os.path.exists(path) and not os.path.exists(path + '.crdownload'):
                return path
            time.sleep(0.05)
        raise AssertionError('no download %s after %d s: %s' % (name, PATIENCE,
                                                                 os.listdir(self.downloads)))

    def problems(self):
        return self.b.js('return voska_maker.problems')

    def shown_next_to(self, name):
        """The text of the problem line under field name, '' when hidden."""
        return self.b.js('var p = document.querySelector(\'.problem[data-for="\' + arguments[0] '
                         '+ \'"]\'); return p.hidden ? "" : p.textContent;', name)

    def no_errors(self):
        self.assertEqual([m for level, m in self.b.console() if level == 'SEVERE'], [])

    def reference(self, words, photo, times, size='1024x1024'):
        out = texgen(os.path.join(self.tmp, 'ref-' + size), words, photo)
        stills = os.path.join(out, 'stills')
        os.makedirs(stills, exist_ok=True)
        return render(out, stills, times, size)

    def hold_frames(self, b):
        """The show paused in browser b, each of FRAMES against the recorder's."""
        refs = self.reference(WORDS, self.photo, [t for t, _, _ in FRAMES])
        b.keys('space')
        for t, largest, over in FRAMES:
            b.js('voska.seek(%d)' % t)
            img = b.frame()
            self.assertEqual(img.size, (1024, 1024))
            n, most = diff_counts(img, Image.open(refs[t]).convert('RGB'))
            self.assertLessEqual(most, max(largest, 8), 'at %d ms' % t)
            self.assertLessEqual(n, over, 'at %d ms' % t)


class Play(Maker):
    """Words and a photo, Play: the show in the page, as the recorder draws it."""

    def test_play(self):
        self.open_maker()
        defaults = self.b.js('return [document.querySelector("[name=fin]").value, '
                             'document.querySelector("[name=line1]").value]')
        self.assertTrue(all(defaults), defaults)
        self.enter(WORDS, self.photo)
        self.click('play')
        self.assertFalse(self.b.js('return document.getElementById("stage").hidden'))
        self.b.driver.switch_to.frame(self.b.driver.find_element('id', 'player'))
        self.assertEqual(self.b.wait_state('playing', 'failed'), 'playing')
        self.hold_frames(self.b)
        self.no_errors()
        self.b.driver.switch_to.default_content()
        self.assertEqual(self.problems(), [])
        # Play again with other words: the new show replaces the old.
        self.b.driver.find_element('id', 'stage-close').click()
        self.enter({'fin': 'fertig'}, None)
        self.click('play')
        self.b.driver.switch_to.frame(self.b.driver.find_element('id', 'player'))
        self.assertEqual(self.b.wait_state('playing', 'failed'), 'playing')
        self.b.keys('space')
        self.b.js('voska.seek(10000)')
        other = self.b.frame()
        ref = Image.open(self.reference(dict(WORDS, fin='fertig'), self.photo, [10000],
                                        size='1024x1024')[10000]).convert('RGB')
        self.assertLessEqual(diff_counts(other, ref)[0], 0)


class SavedShow(Maker):
    """The show saved as one file plays alone, from disk, in a fresh browser."""

    def test_saved_show(self):
        self.open_maker()
        self.enter(WORDS, self.photo)
        self.click('save-show')
        self.assertEqual(self.problems(), [])
        saved = self.downloaded('voska-show.html')
        with open(saved, encoding='utf-8') as f:
            page = f.read()
        self.assertIn('<meta name="generator" content="voska-web">', page)
        self.assertNotIn('<script src=', page)
        alone = os.path.join(self.tmp, 'alone')
        os.mkdir(alone)
        shutil.copy(saved, alone)
        with Browser(1024, 1024) as fresh:
            fresh.open('file://' + os.path.join(alone, 'voska-show.html') + '?seed=%d' % SEED)
            self.assertEqual(fresh.wait_state('playing', 'failed'), 'playing')
            self.hold_frames(fresh)
            self.assertEqual([m for level, m in fresh.console() if level == 'SEVERE'], [])


class Video(Maker):
    """A video of the show: every frame at its show time, H.264 in MP4."""

    def test_video(self):
        self.open_maker()
        self.enter(WORDS, self.photo)
        self.b.js('document.querySelector("[name=video-size]").value = "640x360";'
                  'document.querySelector("[name=video-fps]").value = "30";')
        self.click('save-video')
        self.assertEqual(self.problems(), [])
        v = self.b.js('return voska_maker.video')
        self.assertEqual((v['width'], v['height'], v['fps'], v['frames']), (640, 360, 30, 480))
        name = 'voska-show.' + v['container']
        path = self.downloaded(name)
        probe = json.loads(subprocess.run(
            ['ffprobe', '-v', 'error', '-count_frames', '-show_entries',
             'stream=codec_name,width,height,nb_read_frames', '-of', 'json', path],
            check=True, stdout=subprocess.PIPE, timeout=600).stdout)['streams'][0]
        self.assertEqual(probe['codec_name'], 'h264' if v['container'] == 'mp4' else probe['codec_name'])
        self.assertIn(probe['codec_name'], ['h264', 'vp9', 'vp8'])
        self.assertEqual((probe['width'], probe['height'], int(probe['nb_read_frames'])),
                         (640, 360, 480))
        # Frame i is show time floor(i * 1000 / 30): each frame near its own
        # time's still, and in the flight (from 13 s, where every frame
        # moves) nearer its own than the next or the one before.
        frames = [153, 270, 300, 369, 405, 420, 440]
        times = sorted({t for i in frames for t in ((i - 1) * 1000 // 30, i * 1000 // 30,
                                                    (i + 1) * 1000 // 30)})
        refs = self.reference(WORDS, self.photo, times, size='640x360')
        decoded = os.path.join(self.tmp, 'decoded')
        os.mkdir(decoded)
        subprocess.run(['ffmpeg', '-v', 'error', '-i', path, '-vf',
                        'select=' + '+'.join('eq(n\\,%d)' % i for i in frames), '-vsync', '0',
                        os.path.join(decoded, 'f-%02d.png')], check=True, timeout=600)
        for k, i in enumerate(frames):
            img = Image.open(os.path.join(decoded, 'f-%02d.png' % (k + 1))).convert('RGB')
            own = psnr(img, Image.open(refs[i * 1000 // 30]))
            self.assertGreaterEqual(own, 30, 'frame %d' % i)
            print('frame %d: %.1f dB' % (i, own))
            if i * 1000 // 30 >= 13000:
                for j in (i - 1, i + 1):
                    self.assertGreater(own, psnr(img, Image.open(refs[j * 1000 // 30])) + 3,
                                       'frame %d against %d' % (i, j))
        self.no_errors()


class BadInput(Maker):
    """texgen's refusals next to the field they concern; no show made."""

    def test_damaged_photo(self):
        self.open_maker()
        good = os.path.join(self.tmp, 'good.jpg')
        Image.open(self.photo).save(good, quality=90)
        with open(good, 'rb') as f:
            data = f.read()
        damaged = os.path.join(self.tmp, 'damaged.jpg')
        with open(damaged, 'wb') as f:
            f.write(data[:len(data) // 3])  # cut short
        native = subprocess.run([os.path.join(BUILD, 'tools/texgen/texgen'), '--out',
                                 os.path.join(self.tmp, 'no-tex'), '--photo', damaged],
                                stderr=subprocess.PIPE, text=True, timeout=600)
        self.assertNotEqual(native.returncode, 0)
        self.field('photo').send_keys(damaged)
        self.wait_ready()
        shown = self.shown_next_to('photo')
        self.assertNotEqual(shown, '')
        self.assertIn('photo', [p['field'] for p in self.problems() if p['severity'] == 'error'])
        self.assertEqual(self.shown_next_to('line0'), '')
        self.click('play')
        self.assertTrue(self.b.js('return document.getElementById("stage").hidden'))
        self.no_errors()

    def test_line_too_long(self):
        self.open_maker()
        self.enter({'line4': 'far too long for its place ' * 40}, None)
        self.click('play')
        self.assertTrue(self.b.js('return document.getElementById("stage").hidden'))
        self.assertNotEqual(self.shown_next_to('line4'), '')
        self.assertEqual(self.shown_next_to('line3'), '')
        self.assertEqual(self.shown_next_to('photo'), '')
        self.assertEqual(self.b.js('return document.querySelector("[name=line4]")'
                                   '.getAttribute("aria-invalid")'), 'true')
        # Put right, the show plays.
        self.enter({'line4': 'short again'}, None)
        self.click('play')
        self.assertEqual(self.shown_next_to('line4'), '')
        self.assertFalse(self.b.js('return document.getElementById("stage").hidden'))
        self.no_errors()


# As strict as a static site can be: its own scripts, styles and frames, wasm
# compiled, nothing fetched or sent.
CSP = ("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
       "img-src 'self' data:; frame-src 'self'; connect-src 'none'; form-action 'none'; "
       "base-uri 'none'")


class Served(Maker):
    """From a web server under a strict CSP: plays, and asks only its own files."""

    def test_from_a_server(self):
        asked = []

        class Strict(http.server.SimpleHTTPRequestHandler):
            def end_headers(self):
                self.send_header('Content-Security-Policy', CSP)
                super().end_headers()

            def log_message(self, *args):
                asked.append(self.path)
        handler = functools.partial(Strict, directory=self.site)
        server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            self.open_maker(base='http://127.0.0.1:%d' % server.server_port)
            self.enter({'soredake': 'served'}, self.photo)
            self.click('play')
            self.b.driver.switch_to.frame(self.b.driver.find_element('id', 'player'))
            self.assertEqual(self.b.wait_state('playing', 'failed'), 'playing')
            self.b.driver.switch_to.default_content()
            urls = self.b.js('return performance.getEntriesByType("resource").map(e => e.name)')
            origin = 'http://127.0.0.1:%d/' % server.server_port
            self.assertTrue(urls)
            self.assertEqual([u for u in urls if not u.startswith(origin)], [])
            self.assertTrue(asked)
            names = set(os.listdir(self.site))
            for p in asked:
                self.assertIn(p.split('?')[0].lstrip('/'), names)
            self.assertEqual([m for level, m in self.b.console()
                              if level == 'SEVERE' or 'Content Security Policy' in m], [])
        finally:
            server.shutdown()
            server.server_close()


if __name__ == '__main__':
    BUILD = os.path.abspath(sys.argv[1])
    suite = unittest.TestLoader().loadTestsFromTestCase(globals()[sys.argv[2]])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
