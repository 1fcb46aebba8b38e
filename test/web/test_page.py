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
from selenium.webdriver.common.action_chains import ActionChains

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
    mobile = False
    touch = False
    load = 'normal'

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='voska-web-test-')
        cls.site = publish(BUILD, os.path.join(BUILD, 'tex'), os.path.join(cls.tmp, 'site'))
        cls.b = Browser(cls.size[0], cls.size[1], cls.ratio, mobile=cls.mobile, touch=cls.touch,
                        load=cls.load)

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

    def test_echoes_at_once(self):
        # Paused, the show writes nothing else and never ends by itself: a
        # line that waited in a buffer would not come.
        self.assertEqual(self.play(), 'playing')
        self.pause()
        for n, (key, line) in enumerate([('a', 'key: a(97)'), ('b', 'key: b(98)'), ('f1', 'special: 1')]):
            self.b.keys(key)
            self.b.wait_for('return voska.messages.filter((m) => /^(key|special):/.test(m)).length > %d' % n,
                            'the echo of ' + key)
            self.assertEqual(self.b.js('return voska.messages[voska.messages.length - 1]'), line)
            self.assertEqual(self.b.state(), 'playing')
        # Ended, the show writes nothing but the loader's reports and the
        # echoes: no error number left by the page's own plumbing.
        self.b.keys('q')
        self.assertEqual(self.b.wait_state('ended', 'failed'), 'ended')
        other = [m for m in self.b.js('return voska.messages')
                 if not re.match(r'^(file   : tex/|size   : |bufsize: |texmode: |key: |special: )', m)]
        self.assertEqual(other, [])
        self.no_errors()

    def test_no_touch_hint(self):
        self.assertEqual(self.play(), 'playing')
        ActionChains(self.b.driver).click(self.b.driver.find_element('id', 'show')).perform()
        self.b.keys('a')
        self.assertFalse(self.b.js('return voska.hint'))
        self.assertTrue(self.b.js('return document.getElementById("hint").hidden'))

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


def text_pixels(s, x, y, scale=1):
    """The set of pixels (column, row from the bottom) that the font lights
    for s with the raster position at window (x, y), each pixel of the font
    scale x scale."""
    height, xorig, yorig, glyphs = glyph_table()
    lit = set()
    for c in s.encode('latin-1'):
        g = glyphs[c]
        w = g[0]
        per_row = (w + 7) // 8
        # GL puts the bitmap's lower left corner at the floor of the raster
        # position less the origin.
        x0, y0 = math.floor(x - xorig * scale), math.floor(y - yorig * scale)
        for j in range(height):
            for i in range(w):
                if g[1 + j * per_row + i // 8] >> (7 - i % 8) & 1:
                    for a in range(scale):
                        for b in range(scale):
                            lit.add((x0 + i * scale + a, y0 + j * scale + b))
        x += w * scale
    return lit


def label_pixels(window, t, scale=1):
    """The pause label's pixels at show time t: each character from its own
    raster position, at x = 467 + the widths so far (the glyph's advance,
    scale and all, taken as units of the plane) and y = 512, shaken;
    window(x, y) is the window's point of a point of the plane."""
    _, _, _, glyphs = glyph_table()
    dx, dy = shake(t)
    want = set()
    xc = 467.0
    for ch in '- pause -':
        want |= text_pixels(ch, *window(xc + dx, 512 + dy), scale=scale)
        xc += glyphs[ord(ch)][0] * scale
    return want


def label_positions(window, t, scale=1):
    _, _, _, glyphs = glyph_table()
    dx, dy = shake(t)
    out = []
    xc = 467.0
    for ch in '- pause -':
        out.extend(window(xc + dx, 512 + dy))
        xc += glyphs[ord(ch)][0] * scale
    return out


def white_in(test, img, box):
    """Pixels of box (x0, y0, x1, y1, rows from the bottom) that are white;
    every other pixel there must be black."""
    x0, y0, x1, y1 = box
    lit = set()
    px = img.load()
    top = img.size[1] - 1
    for x in range(x0, x1):
        for y in range(y0, y1):
            if px[x, top - y] == (255, 255, 255):
                lit.add((x, y))
            else:
                test.assertEqual(px[x, top - y], (0, 0, 0), 'neither text nor black at %d, %d' % (x, y))
    return lit


def clear_of_pixel_edges(*values):
    """Whether each window coordinate lies 0.05 pixel or more from a whole
    pixel, where a float's rounding cannot move a floor."""
    return all(0.05 <= v % 1 <= 0.95 for v in values)


class Glyphs(Published):
    """The frame-rate text and the pause label, pixel for pixel the font's
    glyphs (the font table itself is held against freeglut's drawing by
    test_glyph_table, under Xvfb)."""
    query = '?fps&seed=%d' % SEED

    def region(self, img, box):
        return white_in(self, img, box)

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
        # One cut short in the copy: there, but not the picture's script.
        site = os.path.join(self.tmp, 'cut-site')
        shutil.copytree(self.site, site)
        with open(os.path.join(site, 'tex', '2.bmp.js'), 'r+') as f:
            f.truncate(1000)
        line = 'This show\'s tex/2.bmp.js is damaged: copy the whole folder again.'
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


class Touch(Published):
    """A touch screen: a tap pauses and resumes as space does (the first also
    goes full screen), a swipe steps as the arrow keys, a long press ends
    the show; the hint shows on touch screens only (a desktop's is in Keys).
    512 x 1024 at 2: a unit of the plane a pixel, y 512 +- 1024."""
    size = (512, 1024)
    ratio = 2
    mobile = True
    touch = True

    @staticmethod
    def window(x, y):
        return x, y + 512

    def tap(self, x=256, y=300):
        self.b.touch('touchStart', (x, y))
        self.b.touch('touchEnd')

    def swipe(self, x0, y0, x1, y1):
        self.b.touch('touchStart', (x0, y0))
        self.b.touch('touchMove', ((x0 + x1) / 2, (y0 + y1) / 2))
        self.b.touch('touchMove', (x1, y1))
        self.b.touch('touchEnd')

    def clock(self):
        return self.b.js('return [voska.show_time(), performance.now()]')

    def test_tap_pauses_and_resumes(self):
        self.assertEqual(self.play(), 'playing')
        self.assertTrue(self.b.js('return voska.hint && !document.getElementById("hint").hidden && '
                                  'document.getElementById("hint").classList.contains("shown")'))
        self.assertFalse(self.b.js('return document.fullscreenElement !== null'))
        self.b.wait_for('return voska.show_time() > 0', 'the show clock')
        self.tap()
        self.b.wait_for('return voska.paused()', 'the pause')
        self.b.wait_for('return document.fullscreenElement !== null', 'full screen')
        # Paused, the clock and the picture stand still.
        t1, _ = self.clock()
        img1 = self.b.frame()
        time.sleep(0.3)  # a running clock would go on meanwhile
        self.assertEqual(self.clock()[0], t1)
        self.assertEqual(ImageChops.difference(img1, self.b.frame()).getbbox(), None)
        # and the label is drawn at twice the font's pixels
        t = 550
        self.b.js('voska.seek(arguments[0])', t)
        self.assertTrue(clear_of_pixel_edges(*label_positions(self.window, t, 2)))
        self.assertEqual(white_in(self, self.b.frame(), (440, 1012, 600, 1070)),
                         label_pixels(self.window, t, 2))
        # A second tap plays on from where it stood: the pause is no show time.
        t1, p1 = self.clock()
        self.tap()
        self.b.wait_for('return !voska.paused() && voska.show_time() > %d' % t1, 'the show going on')
        t2, p2 = self.clock()
        self.assertLessEqual(t2 - t1, p2 - p1 + 2)
        self.no_errors()

    def test_swipes_step(self):
        self.assertEqual(self.play(), 'playing')
        self.tap()
        self.b.wait_for('return voska.paused()', 'the pause')
        self.b.js('voska.seek(5000)')
        steps = [
            ((100, 500, 400, 500), 6000),   # to the right: Right, a second on
            ((400, 520, 100, 480), 5000),   # to the left: Left
            ((256, 300, 236, 700), 5100),   # down: Down, 100 ms on
            ((256, 700, 256, 300), 5000),   # up: Up
        ]
        for (x0, y0, x1, y1), t in steps:
            with self.subTest(swipe=(x0, y0, x1, y1)):
                before = self.b.js('return voska.frames')
                self.swipe(x0, y0, x1, y1)
                self.b.wait_for('return voska.frames > %d' % before, 'the redraw')
                self.assertEqual(self.clock()[0], t)
                self.assertTrue(self.b.js('return voska.paused()'))
        # Neither a short drag nor two fingers steps or pauses: the swipe
        # after them steps once from where the show stood.
        self.swipe(256, 500, 286, 500)
        self.b.touch('touchStart', (100, 500), (300, 500))
        self.b.touch('touchMove', (200, 500), (400, 500))
        self.b.touch('touchEnd')
        self.swipe(100, 500, 400, 500)
        self.b.wait_for('return voska.show_time() !== 5000', 'the last swipe')
        self.assertEqual(self.clock()[0], 6000)
        self.assertTrue(self.b.js('return voska.paused()'))
        self.no_errors()

    def test_long_press_ends_and_a_tap_plays_again(self):
        self.assertEqual(self.play(), 'playing')
        self.b.touch('touchStart', (256, 500))
        self.assertEqual(self.b.wait_state('ended', 'failed'), 'ended')
        self.b.touch('touchEnd')
        self.assertEqual(self.b.js('return document.getElementById("notice-text").textContent'),
                         'The show has ended.')
        x, y = self.b.js('var r = document.getElementById("again").getBoundingClientRect();'
                         'return [r.left + r.width / 2, r.top + r.height / 2]')
        self.tap(x, y)
        self.assertEqual(self.b.wait_state('playing', 'failed'), 'playing')
        self.assertLess(self.b.js('return voska.show_time()'), 15000)
        self.no_errors()


class Portrait(Published):
    """A phone held upright at three device pixels a CSS pixel: the plane's
    full width and more than its height, the texts at three pixels a pixel
    of the font.  1152 x 2304: 1.125 pixels a unit, y 512 +- 1024."""
    size = (384, 768)
    ratio = 3
    mobile = True
    query = '?fps&seed=%d' % SEED

    @staticmethod
    def window(x, y):
        return x * 1.125, (y + 512) * 1.125

    def at(self, img, x, y):
        wx, wy = self.window(x, y)
        return img.getpixel((int(wx), int(img.size[1] - 1 - wy)))

    def test_whole_plane_across(self):
        self.assertEqual(self.play(), 'playing')
        self.pause()
        self.assertEqual(self.b.js('var c = document.getElementById("show"); return [c.width, c.height]'),
                         [1152, 2304])
        # The first picture fills the plane, black above and below it.
        self.b.js('voska.seek(0)')
        img = self.b.frame()
        for x, y in [(20, 20), (1004, 20), (20, 1004), (1004, 1004)]:
            self.assertNotEqual(self.at(img, x, y), (0, 0, 0), (x, y))
        for x, y in [(512, -20), (512, -500), (512, 1044), (512, 1530)]:
            self.assertEqual(self.at(img, x, y), (0, 0, 0), (x, y))
        # The bar where the plane puts it.
        t = 5100
        self.b.js('voska.seek(arguments[0])', t)
        img = self.b.frame()
        dx, dy = shake(t)
        for x, colour in [(238, (255, 255, 255)), (232, (0, 0, 0)), (252, (255, 255, 255)), (242, (0, 0, 0))]:
            self.assertEqual(self.at(img, x + dx, 384 + dy), colour, x)
        self.no_errors()

    def test_texts_at_three(self):
        self.assertEqual(self.play(), 'playing')
        self.pause()
        t = 550
        self.b.js('voska.seek(arguments[0])', t)
        img = self.b.frame()
        # The pause label, each character from its own raster position.
        self.assertTrue(clear_of_pixel_edges(*label_positions(self.window, t, 3)))
        self.assertEqual(white_in(self, img, (480, 1136, 700, 1210)), label_pixels(self.window, t, 3))
        # The frame-rate text: exactly one "N fps" of the font at three, its
        # raster position the window's point of (100, 150).
        lit = white_in(self, img, (90, 700, 300, 820))
        self.assertTrue(lit)
        ox, oy = min(x for x, _ in lit), min(y for _, y in lit)
        found = []
        for n in range(1000):
            pattern = text_pixels('%d fps' % n, 0, 0, 3)
            px, py = min(x for x, _ in pattern), min(y for _, y in pattern)
            if {(x - px + ox, y - py + oy) for x, y in pattern} == lit:
                found.append((n, ox - px, oy - py))
        self.assertEqual(len(found), 1, 'the frame-rate text is no "N fps" of the font at three')
        dx, dy = shake(t)
        wx, wy = self.window(100 + dx, 150 + dy)
        self.assertLess(abs(found[0][1] - math.floor(wx)), 2)
        self.assertLess(abs(found[0][2] - math.floor(wy)), 2)
        height = max(y for _, y in lit) - min(y for _, y in lit) + 1
        height_1 = {y for _, y in text_pixels('%d fps' % found[0][0], 0, 0)}
        self.assertEqual(height, 3 * (max(height_1) - min(height_1) + 1))
        self.no_errors()


class HeldFiles(http.server.SimpleHTTPRequestHandler):
    """Serves a folder; a file named in hold waits till release is set;
    policy, when set, is sent as the Content-Security-Policy."""
    hold = None
    release = None
    policy = None

    def do_GET(self):
        if self.hold is not None and self.path.split('?')[0] == '/' + self.hold:
            self.release.wait(PATIENCE)
        super().do_GET()

    def end_headers(self):
        if self.policy is not None:
            self.send_header('Content-Security-Policy', self.policy)
        super().end_headers()

    def log_message(self, *args):
        pass


class Server:
    def __init__(self, folder, **attrs):
        handler = type('Handler', (HeldFiles,), attrs)
        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(handler, directory=folder))
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, query=''):
        return 'http://127.0.0.1:%d/index.html%s' % (self.server.server_port, query)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


class Loading(Published):
    """While its files come the page says how many have come; a server that
    lacks one gets it named (BadInput has a folder on disk)."""
    load = 'eager'

    def test_progress(self):
        release = threading.Event()
        with Server(self.site, hold='tex/3.bmp.js', release=release) as server:
            try:
                self.b.open(server.url(self.query))
                self.b.wait_for('return voska.loading !== null && voska.loading[0] === 12', 'twelve files')
                self.assertEqual(self.b.js('return voska.loading'), [12, 13])
                self.assertEqual(self.b.state(), 'loading')
                self.assertFalse(self.b.js('return document.getElementById("loading").hidden'))
                self.assertEqual(self.b.js('return document.getElementById("loading-text").textContent'),
                                 'Loading the show: 12 of 13 files')
                self.assertEqual(self.b.js('var p = document.getElementById("loading-bar"); return [p.value, p.max]'),
                                 [12, 13])
            finally:
                release.set()
            self.assertEqual(self.b.wait_state('playing', 'failed'), 'playing')
            self.assertTrue(self.b.js('return document.getElementById("loading").hidden'))
            self.assertEqual(self.b.js('return voska.loading'), [13, 13])
            self.no_errors()

    def test_missing_from_a_server(self):
        site = os.path.join(self.tmp, 'served-missing')
        shutil.copytree(self.site, site)
        os.unlink(os.path.join(site, 'tex', 'photo.bmp.js'))
        with Server(site) as server:
            self.b.open(server.url())
            self.assertEqual(self.b.wait_state('failed', 'playing'), 'failed')
            self.assertEqual(self.b.js('return document.getElementById("notice-text").textContent'),
                             'This show is missing tex/photo.bmp.js: copy the whole folder.')
            self.assertTrue(self.b.js('return document.getElementById("loading").hidden'))


class LostContext(Published):
    """A lost WebGL context: one line, the show held; restored, the frames
    are the recorder's again, textures and all, and the show goes on from
    where it stood (paused, if the viewer had paused it)."""
    TIMES = [0, 5000, 9000, 12300]
    LINE = 'The browser took the show\'s graphics away; it goes on when they come back.'

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.refs = render(BUILD, os.path.join(cls.tmp, 'ref'), cls.TIMES, SEED)

    def lose(self):
        self.b.js('window.lose = document.getElementById("show").getContext("webgl")'
                  '.getExtension("WEBGL_lose_context"); lose.loseContext();')
        self.b.wait_for('return voska.lost', 'the context lost')
        self.assertEqual(self.b.js('return document.getElementById("notice").hidden ? null : '
                                   'document.getElementById("notice-text").textContent'), self.LINE)
        self.assertTrue(self.b.js('return voska.paused()'))

    def restore(self):
        before = self.b.js('return voska.frames')
        self.b.js('lose.restoreContext()')
        self.b.wait_for('return !voska.lost && voska.frames > %d' % before, 'the context back')
        self.assertTrue(self.b.js('return document.getElementById("notice").hidden'))

    def frames_as_recorded(self):
        for t in self.TIMES:
            with self.subTest(t=t):
                self.b.js('voska.seek(arguments[0])', t)
                bound = {ft: (m, n) for ft, m, n in FRAMES}.get(t, (8, 0))
                _, over8, _, largest = diff_counts(self.b.frame(), Image.open(self.refs[t]).convert('RGB'), LABEL)
                self.assertLessEqual(largest, bound[0])
                self.assertLessEqual(over8, bound[1])

    def test_lost_and_restored_playing(self):
        self.assertEqual(self.play(), 'playing')
        self.b.wait_for('return voska.show_time() > 0', 'the show clock')
        self.lose()
        t1 = self.b.js('return voska.show_time()')
        time.sleep(0.3)  # a running clock would go on meanwhile
        self.assertEqual(self.b.js('return voska.show_time()'), t1)
        t1, p1 = self.b.js('return [voska.show_time(), performance.now()]')
        self.restore()
        self.b.wait_for('return !voska.paused() && voska.show_time() > %d' % t1, 'the show going on')
        t2, p2 = self.b.js('return [voska.show_time(), performance.now()]')
        self.assertLessEqual(t2 - t1, p2 - p1 + 2)
        self.pause()
        self.frames_as_recorded()
        self.no_errors()

    def test_space_while_lost_is_the_viewers_pause(self):
        # The show stays held; space says how it goes on when restored.
        self.assertEqual(self.play(), 'playing')
        self.b.wait_for('return voska.show_time() > 0', 'the show clock')
        self.lose()
        t1 = self.b.js('return voska.show_time()')
        self.b.keys('space')
        self.assertTrue(self.b.js('return voska.paused()'))
        self.restore()
        self.assertTrue(self.b.js('return voska.paused()'))
        self.assertEqual(self.b.js('return voska.show_time()'), t1)
        self.no_errors()

    def test_a_pause_is_kept(self):
        self.assertEqual(self.play(), 'playing')
        self.pause()
        self.b.js('voska.seek(9000)')
        self.lose()
        self.restore()
        self.assertTrue(self.b.js('return voska.paused()'))
        self.assertEqual(self.b.js('return voska.show_time()'), 9000)
        self.frames_as_recorded()
        self.no_errors()


STRICT = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self'; connect-src 'self'"


class Policy(Published):
    """Under a server's strict Content-Security-Policy the page plays; a
    policy that forbids WebAssembly is said as such."""

    def test_strict_policy_plays(self):
        with Server(self.site, policy=STRICT) as server:
            self.b.open(server.url(self.query))
            self.assertEqual(self.b.wait_state('playing', 'failed'), 'playing')
            self.b.wait_for('return voska.frames > 2', 'frames')
            self.pause()
            self.b.js('voska.seek(5100)')
            img = self.b.frame()
            self.assertEqual(img.getpixel((250, 1023 - 384)), (255, 255, 255))  # a cell
            self.assertEqual(img.getpixel((240, 1023 - 384)), (0, 0, 0))
            # The style sheet came too: the pointer hidden over the canvas.
            self.assertEqual(self.b.js('return getComputedStyle(document.getElementById("show")).cursor'), 'none')
            self.assertEqual(self.b.js('return voska_policy_refusals'), [])
            self.no_errors()

    def test_no_webassembly(self):
        with Server(self.site, policy=STRICT.replace(" 'wasm-unsafe-eval'", '')) as server:
            self.b.open(server.url(self.query))
            self.assertEqual(self.b.wait_state('failed', 'playing'), 'failed')
            line = ("The server's Content-Security-Policy does not allow WebAssembly: "
                    "it needs script-src 'self' 'wasm-unsafe-eval'.")
            self.assertEqual(self.b.js('return document.getElementById("notice-text").textContent'), line)
            self.assertEqual(self.b.js('return voska.frames'), 0)
            said = [m for m in console_errors(self.b) if m.endswith('"voska: %s"' % line)]
            self.assertEqual(len(said), 1, console_errors(self.b))


class Hidden(Published):
    """A hidden tab pauses the show; shown again it goes on from where it
    stood, or stays paused if the viewer had paused it.  Windowed: a full
    screen window is not minimized."""
    query = '?windowed&seed=%d' % SEED

    def hide(self):
        self.b.window_state('minimized')
        self.b.wait_for('return document.visibilityState === "hidden"', 'the page hidden')

    def show(self):
        self.b.js('window.shown_at = null; document.addEventListener("visibilitychange", () => {'
                  ' if (document.visibilityState === "visible") shown_at = performance.now(); }, {once: true});')
        self.b.window_state('normal')
        self.b.wait_for('return document.visibilityState === "visible" && shown_at !== null', 'the page shown')

    def test_hidden_pauses(self):
        self.assertEqual(self.play(), 'playing')
        self.b.wait_for('return voska.show_time() > 0', 'the show clock')
        self.hide()
        self.assertTrue(self.b.js('return voska.paused()'))
        t1 = self.b.js('return voska.show_time()')
        time.sleep(0.3)  # a running clock would go on meanwhile
        self.assertEqual(self.b.js('return voska.show_time()'), t1)
        self.show()
        self.b.wait_for('return !voska.paused() && voska.show_time() > %d' % t1, 'the show going on')
        # From where it stood: no more show time than time since it was shown.
        t2, since = self.b.js('return [voska.show_time(), performance.now() - shown_at]')
        self.assertLessEqual(t2 - t1, since + 2)
        self.no_errors()

    def test_a_pause_is_kept(self):
        self.assertEqual(self.play(), 'playing')
        self.pause()
        t1 = self.b.js('return voska.show_time()')
        self.hide()
        self.show()
        self.assertTrue(self.b.js('return voska.paused()'))
        self.assertEqual(self.b.js('return voska.show_time()'), t1)
        # and space plays on
        self.b.keys('space')
        self.b.wait_for('return !voska.paused() && voska.show_time() > %d' % t1, 'the show going on')
        self.no_errors()


if __name__ == '__main__':
    BUILD = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
