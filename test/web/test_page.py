# The published show in headless Chromium: frames against voska-render's,
# keys and their echoes, the glyphs, the end, file:// and a web server, a
# texgen-made show, broken pictures, a browser without WebGL, the canvas's
# size.  One browser a class; each class is one CTest test:
#
#   test_page.py BUILD_DIR CLASS
import functools
import http.server
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, PATIENCE, publish, render  # noqa: E402

BUILD = None
SEED = 4


def url(folder, query=''):
    return 'file://' + os.path.abspath(folder) + '/index.html' + query


def diff_counts(img, ref, mask=None):
    """(pixels off by more than 2, by more than 8, by more than 32, largest)."""
    d = ImageChops.difference(img, ref).convert('L')
    if mask is not None:
        d.paste(0, mask)
    h = d.histogram()
    return sum(h[3:]), sum(h[9:]), sum(h[33:]), max(i for i in range(256) if h[i])


def edges_clear(t):
    """Whether the countdown's edges at t lie 1/16 pixel or more from any
    pixel centre (on a screen 1024 across, where a unit is a pixel)."""
    return all(abs(v % 1 - 0.5) >= 1 / 16 for v in shake(t))


def console_errors(b):
    # The page names no icon (a data: URL is against a strict policy), so a
    # browser asks a server for /favicon.ico, which our servers lack.
    return [m for level, m in b.console() if level == 'SEVERE'
            and not re.search(r'^http://127\.0\.0\.1:\d+/favicon\.ico - Failed to load resource', m)]


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def shake(t):
    """The countdown's offset at show time t, as the show works it out."""
    b = t % 256
    r = int('{:08b}'.format(b)[::-1], 2)
    return f32((f32(r / 255) - 0.5) * 4), f32(-(f32(b / 255) - 0.5) * 4)


class Published(unittest.TestCase):
    """A class with the default show published and one browser."""
    ratio = 1
    size = (1024, 1024)
    query = '?seed=%d' % SEED

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='voska-web-test-')
        cls.site = publish(BUILD, os.path.join(BUILD, 'tex'), os.path.join(cls.tmp, 'site'))
        cls.b = Browser(cls.size[0], cls.size[1], cls.ratio)

    @classmethod
    def tearDownClass(cls):
        cls.b.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def play(self, query=None, folder=None):
        self.b.open(url(folder or self.site, self.query if query is None else query))
        return self.b.wait_state('playing', 'failed', 'ended')

    def pause(self):
        self.b.keys('space')
        self.b.wait_for('return document.getElementById("notice").hidden && voska.frames > 0 && '
                        'voska.messages !== null', 'the pause')

    def no_errors(self):
        self.assertEqual(console_errors(self.b), [])


# The pause label, which the recorder never draws: "- pause -" from x 467 at
# y 512, 14 rows from y 509, up to 2 units of shake either way.
LABEL = (462, 1024 - 512 - 14, 514, 1024 - 512 + 7)

# Largest difference allowed per frame, and how many pixels may differ by
# more than 8 levels.  The bar comes out exact; the pictures and the still
# parts of the ending within a few levels (texture filtering and blending
# round differently in SwiftShader and llvmpipe); the turned and tumbling
# sprites of 12300 ms on are sampled at slant, where the two rasterisers'
# texture coordinates part by a fraction of a texel at the letters' edges.
#
# SwiftShader snaps vertices to 1/16 of a pixel, llvmpipe to 1/256: an
# edge that the shake puts within 1/16 of a pixel's centre may fall on
# either side of it, which moves a whole edge by a pixel.  The countdown's
# times are chosen clear of that (edges_clear, checked below).
FRAMES = [
    # time, largest difference, pixels over 8 of 1024 x 1024
    (0, 8, 0),       # picture 5
    (91, 8, 0),
    (102, 0, 0),     # the bar, one cell
    (550, 0, 0),
    (4995, 0, 0),    # 27 cells
    (5000, 8, 0),    # picture 0
    (5100, 0, 0),    # draining
    (6000, 8, 0),    # picture -1
    (6100, 0, 0),
    (8999, 0, 0),
    (9000, 2, 0),    # photo, dimmed, fin caption
    (11000, 2, 0),   # soredake caption
    (12300, 40, 200),  # seven lines at their angles
    (13500, 40, 400),  # toss and flight
    (14500, 40, 200),  # under the fade
    (15999, 2, 0),
]


class Frames(Published):
    """Frames at chosen show times, the same as the recorder's of that seed."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        times = [t for t, _, _ in FRAMES]
        cls.refs = render(BUILD, os.path.join(cls.tmp, 'ref'), times, SEED)

    def check(self, t):
        bound = {ft: (m, n) for ft, m, n in FRAMES}[t]
        if t < 9000:
            self.assertTrue(edges_clear(t), 'an edge too near a pixel centre at %d ms' % t)
        self.assertEqual(self.b.js('return voska.show_time()'), t)
        img = self.b.frame()
        self.assertEqual(img.size, (1024, 1024))
        ref = Image.open(self.refs[t]).convert('RGB')
        over2, over8, over32, largest = diff_counts(img, ref, LABEL)
        self.assertLessEqual(largest, bound[0], 'at %d ms' % t)
        self.assertLessEqual(over8, bound[1], 'at %d ms' % t)
        return img

    def test_frames_and_steps(self):
        self.assertEqual(self.play(), 'playing')
        self.pause()
        for t, _, _ in FRAMES:
            with self.subTest(t=t):
                self.b.js('voska.seek(arguments[0])', t)
                self.check(t)
        # The arrow keys step the paused show: Right +1000, Down +100, Up
        # -100, Left -1000, each drawn at once.
        self.b.js('voska.seek(5000)')
        for key, t in [('right', 6000), ('down', 6100), ('up', 6000), ('left', 5000)]:
            before = self.b.js('return voska.frames')
            self.b.keys(key)
            self.b.wait_for('return voska.frames > %d' % before, 'the redraw after ' + key)
            self.check(t)
        self.no_errors()

    def test_a_frame_differs_from_another_time(self):
        # The comparison can fail: the frame of 550 ms is not that of 5100 ms.
        self.assertEqual(self.play(), 'playing')
        self.pause()
        self.b.js('voska.seek(550)')
        img = self.b.frame()
        ref = Image.open(self.refs[5100]).convert('RGB')
        self.assertGreater(diff_counts(img, ref, LABEL)[2], 1000)


class Keys(Published):
    """Keys without a function echoed as the desktop prints them; f, q,
    Escape; the end notice and playing again."""

    def test_echoes(self):
        self.assertEqual(self.play(), 'playing')
        self.b.keys('a', 'Q', 'F', 'f1', '7')
        want = ['key: a(97)', 'key: Q(81)', 'key: F(70)', 'special: 1', 'key: 7(55)']
        end = time.monotonic() + PATIENCE
        while time.monotonic() < end:
            got = [ln for ln in self.b.console_lines() if ln.startswith(('key:', 'special:'))]
            if len(got) >= len(want):
                break
            time.sleep(0.05)
        self.assertEqual(got, want)
        self.no_errors()

    def test_quit_and_play_again(self):
        for key in ['q', 'escape']:
            with self.subTest(key=key):
                self.assertEqual(self.play(), 'playing')
                self.b.keys(key)
                self.assertEqual(self.b.wait_state('ended', 'failed'), 'ended')
                self.assertEqual(self.b.js('return document.getElementById("notice-text").textContent'),
                                 'The show has ended.')
                self.assertFalse(self.b.js('return document.getElementById("again").hidden'))
                frames = self.b.js('return voska.frames')
                time.sleep(0.3)
                self.assertEqual(self.b.js('return voska.frames'), frames, 'drawn after the end')
                # Played again in the same page, from the start.
                self.b.js('document.getElementById("again").click()')
                self.assertEqual(self.b.wait_state('playing', 'failed'), 'playing')
                self.assertTrue(self.b.js('return document.getElementById("notice").hidden'))
                self.assertLess(self.b.js('return voska.show_time()'), 15000)
        self.no_errors()


def glyph_table():
    with open(os.path.join(BUILD, 'web', 'glyphs.js')) as f:
        text = f.read()
    head = re.search(r'height: (\d+), xorig: (-?\d+), yorig: (-?\d+)', text)
    rows = re.findall(r'^\[([0-9,]+)\]', text, re.M)
    glyphs = [[int(v) for v in r.split(',')] for r in rows]
    return int(head.group(1)), int(head.group(2)), int(head.group(3)), glyphs


def text_pixels(s, x, y):
    """The set of pixels (column, row from the bottom) that the font lights
    for s with the raster position at window (x, y)."""
    height, xorig, yorig, glyphs = glyph_table()
    lit = set()
    for c in s.encode('latin-1'):
        g = glyphs[c]
        w = g[0]
        per_row = (w + 7) // 8
        # GL puts the bitmap's lower left corner at the floor of the raster
        # position less the origin.
        x0, y0 = math.floor(x - xorig), math.floor(y - yorig)
        for j in range(height):
            for i in range(w):
                if g[1 + j * per_row + i // 8] >> (7 - i % 8) & 1:
                    lit.add((x0 + i, y0 + j))
        x += w
    return lit


class Glyphs(Published):
    """The frame-rate text and the pause label, pixel for pixel the font's
    glyphs (the font table itself is held against freeglut's drawing by
    test_glyph_table, under Xvfb)."""
    query = '?fps&seed=%d' % SEED

    def region(self, img, box):
        """Pixels of box (x0, y0, x1, y1 from the bottom) that are white."""
        x0, y0, x1, y1 = box
        lit = set()
        px = img.load()
        for x in range(x0, x1):
            for y in range(y0, y1):
                if px[x, 1023 - y] == (255, 255, 255):
                    lit.add((x, y))
                else:
                    self.assertEqual(px[x, 1023 - y], (0, 0, 0), 'neither text nor black at %d, %d' % (x, y))
        return lit

    def test_fps_text_and_pause_label(self):
        self.assertEqual(self.play(), 'playing')
        self.pause()
        t = 550  # the bar: black all round the texts
        self.b.js('voska.seek(arguments[0])', t)
        img = self.b.frame()
        dx, dy = shake(t)
        # The pause label: each character from its own raster position, at
        # x = 467 + the widths so far (one unit a pixel at 1024 across).
        height, xorig, yorig, glyphs = glyph_table()
        want = set()
        xc = 467.0
        for ch in '- pause -':
            want |= text_pixels(ch, xc + dx, 512 + dy)
            xc += glyphs[ord(ch)][0]
        self.assertEqual(self.region(img, (455, 500, 530, 525)), want)
        # The frame-rate text, "N fps" for the frames of the last second: the
        # lit pixels are exactly one N's.
        lit = self.region(img, (90, 140, 180, 165))
        found = [n for n in range(0, 1000) if text_pixels('%d fps' % n, 100 + dx, 150 + dy) == lit]
        self.assertEqual(len(found), 1, 'the frame-rate text is no "N fps" of the font')
        # f switches it off.
        self.b.keys('f')
        self.b.js('voska.seek(arguments[0])', t)
        self.assertEqual(self.region(self.b.frame(), (90, 140, 180, 165)), set())
        self.no_errors()


class End(Published):
    """The whole show played: the wait, then sixteen seconds, then the end."""

    def test_plays_to_the_end(self):
        self.b.open(url(self.site))
        # The wait must leave the page working: timers of the page run while
        # the show waits (a busy wait would let none run).
        seen = self.b.driver.execute_async_script('''
            var done = arguments[arguments.length - 1], seen = false;
            (function poll() {
              if (voska.state === 'waiting') seen = true;
              if (voska.state === 'playing' || voska.state === 'ended' || voska.state === 'failed') {
                done([seen, voska.state, voska.waited]);
              } else {
                setTimeout(poll, 5);
              }
            })();''')
        self.assertTrue(seen[0], 'no timer of the page ran during the wait')
        self.assertEqual(seen[1], 'playing')
        # Sleep(1000) from a millisecond clock: at least 999 ms, less the
        # fraction of a millisecond between the reading and the wait's start.
        self.assertGreaterEqual(seen[2], 998)
        self.assertEqual(self.b.wait_state('ended', 'failed'), 'ended')
        self.assertGreaterEqual(self.b.js('return voska.show_time()'), 16000)
        self.assertGreater(self.b.js('return voska.frames'), 16)
        self.no_errors()


class Served(Published):
    """The same folder from a web server on this machine."""

    def test_from_a_server(self):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass
        handler = functools.partial(Quiet, directory=self.site)
        server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            self.b.open('http://127.0.0.1:%d/index.html?seed=%d' % (server.server_port, SEED))
            self.assertEqual(self.b.wait_state('playing', 'failed'), 'playing')
            self.b.keys('space')
            self.b.js('voska.seek(5100)')
            img = self.b.frame()
            self.assertEqual(img.getpixel((250, 1023 - 384)), (255, 255, 255))  # a cell
            self.no_errors()
        finally:
            server.shutdown()
            server.server_close()


class OwnShow(Published):
    """A show made with texgen, in Hebrew and Arabic, published and played:
    the same frame as the recorder draws of it."""

    def test_hebrew_and_arabic(self):
        show = os.path.join(self.tmp, 'own')
        os.mkdir(show)
        subprocess.run([os.path.join(BUILD, 'tools/texgen/texgen'), '--out', os.path.join(show, 'tex'),
                        '--fin', 'הסוף', '--soredake', 'شكراً لكم جميعاً',
                        '--line', '0=שנה טובה', '--line', '1=مرحبا بالعالم', '--line', '2=hello שלום مرحبا'],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
        site = publish(BUILD, os.path.join(show, 'tex'), os.path.join(self.tmp, 'own-site'))
        t = 12600
        env = dict(os.environ)
        env.pop('DISPLAY', None)
        subprocess.run([os.path.join(BUILD, 'tools/render/voska-render'), '--size', '1024x1024',
                        '--seed', str(SEED), os.path.join(self.tmp, 'own-ref'), str(t)],
                       cwd=show, env=env, check=True, stdout=subprocess.DEVNULL, timeout=600)
        ref = Image.open(os.path.join(self.tmp, 'own-ref', 'frame-%05d.png' % t)).convert('RGB')
        self.assertEqual(self.play(folder=site), 'playing')
        self.pause()
        self.b.js('voska.seek(arguments[0])', t)
        img = self.b.frame()
        _, over8, _, largest = diff_counts(img, ref, LABEL)
        self.assertLessEqual(largest, 40)
        self.assertLessEqual(over8, 200)
        # and it is not the default show's frame
        default = render(BUILD, os.path.join(self.tmp, 'default-ref'), [t], SEED)[t]
        self.assertGreater(diff_counts(img, Image.open(default).convert('RGB'), LABEL)[2], 500)
        self.no_errors()


class BadInput(Published):
    """A broken or missing picture: the loader's message on the page and the
    console, and no show; a browser without WebGL: one line."""

    def failed_with(self, folder, lines, console=None):
        self.assertEqual(self.play(query='', folder=folder), 'failed')
        text = self.b.js('return document.getElementById("notice-text").textContent')
        self.assertEqual(text.split('\n'), lines)
        self.assertEqual(self.b.js('return voska.frames'), 0)
        errors = console_errors(self.b)
        for line in ([console] if console else lines):
            self.assertTrue(any(m.endswith('"%s"' % line) for m in errors), (line, errors))

    def test_broken_picture(self):
        tex = os.path.join(self.tmp, 'broken-tex')
        shutil.copytree(os.path.join(BUILD, 'tex'), tex)
        with open(os.path.join(tex, '3.bmp'), 'wb') as f:
            f.write(b'\x89PNG\r\n\x1a\n' + bytes(64))
        site = publish(BUILD, tex, os.path.join(self.tmp, 'broken-site'))
        self.failed_with(site, ['tex/3.bmp:this file is not BMP.'])

    def test_missing_files(self):
        # A folder copied in part: the page names the file it lacks.
        for gone, line in [(['tex/4.bmp.js'], 'This show is missing tex/4.bmp.js: copy the whole folder.'),
                           (['voska-wasm.js'], 'This show is missing voska-wasm.js: copy the whole folder.'),
                           (['tex/string2.bmp.js', 'tex/-1.bmp.js', 'tex/5.bmp.js'],
                            'This show is missing tex/5.bmp.js and 2 more of its files: copy the whole folder.')]:
            with self.subTest(gone=gone):
                site = os.path.join(self.tmp, 'missing-site')
                shutil.rmtree(site, ignore_errors=True)
                shutil.copytree(self.site, site)
                for f in gone:
                    os.unlink(os.path.join(site, f))
                self.failed_with(site, [line], console='voska: ' + line)

    def test_picture_not_given(self):
        # A page that plays what it put in voska_data itself, without one
        # picture: the loader's message, as the desktop's for a missing file.
        self.assertEqual(self.play(query=''), 'playing')
        self.b.js('delete voska_data.pictures["tex/4.bmp"]; voska_play();')
        self.assertEqual(self.b.wait_state('failed'), 'failed')
        lines = ['tex/4.bmp:can\'t open file.', 'No such file or directory']
        self.assertEqual(self.b.js('return document.getElementById("notice-text").textContent').split('\n'),
                         lines)
        self.assertEqual(self.b.js('return voska.frames'), 0)

    def test_no_webgl(self):
        with Browser(extra=['--disable-webgl']) as b:
            b.open(url(self.site))
            self.assertEqual(b.wait_state('failed', 'playing'), 'failed')
            self.assertEqual(b.js('return document.getElementById("notice-text").textContent'),
                             'This browser cannot play the show: it has no WebGL, which the show draws with.')


class Canvas(Published):
    """The canvas fills the window at the device's pixels and keeps the
    show's projection: 1024 units across, y 512 +- 512 x height / width."""
    ratio = 2
    size = (800, 600)

    def test_size_ratio_and_projection(self):
        self.assertEqual(self.play(), 'playing')
        self.pause()
        self.assertEqual(self.b.js('var c = document.getElementById("show"); return [c.width, c.height]'),
                         [1600, 1200])
        self.assertEqual(self.b.js('return getComputedStyle(document.getElementById("show")).cursor'), 'none')
        t = 5100
        self.b.js('voska.seek(arguments[0])', t)
        img = self.b.frame()
        dx, dy = shake(t)
        k = 1600 / 1024  # pixels a unit; y from 512 - 384 = 128

        def at(x, y):
            return img.getpixel((int((x + dx) * k), int(1200 - (y + dy - 128) * k)))
        self.assertEqual(at(238, 384), (255, 255, 255))  # the bar's frame
        self.assertEqual(at(232, 384), (0, 0, 0))        # left of it
        self.assertEqual(at(252, 384), (255, 255, 255))  # the first cell
        self.assertEqual(at(242, 384), (0, 0, 0))        # inside the frame
        # A new window size: reshaped and drawn again.
        self.b.size(1000, 500, 1)
        self.b.wait_for('return document.getElementById("show").width === 1000', 'the resize')
        self.assertEqual(self.b.js('return document.getElementById("show").height'), 500)
        img = self.b.frame()
        k = 1000 / 1024  # y from 512 - 256 = 256

        def at2(x, y):
            return img.getpixel((int((x + dx) * k), int(500 - (y + dy - 256) * k)))
        self.assertEqual(at2(238, 384), (255, 255, 255))
        self.assertEqual(at2(230, 384), (0, 0, 0))
        self.no_errors()

    def test_full_screen_on_first_key(self):
        self.assertEqual(self.play(), 'playing')
        self.assertFalse(self.b.js('return document.fullscreenElement !== null'))
        self.b.keys('a')
        self.b.wait_for('return document.fullscreenElement !== null', 'full screen')


if __name__ == '__main__':
    BUILD = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
