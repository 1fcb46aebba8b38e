# Headless Chromium for the browser's tests: Debian's chromium driven with
# selenium, WebGL on SwiftShader, a fresh profile every time, no network.
import base64
import os
import shutil
import subprocess
import tempfile
import time

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

CHROMIUM = os.environ.get('VOSKA_CHROMIUM') or shutil.which('chromium') or '/usr/bin/chromium'
CHROMEDRIVER = (os.environ.get('VOSKA_CHROMEDRIVER') or shutil.which('chromedriver')
                or '/usr/bin/chromedriver')

# Waits bound a hang only; a busy machine must not fail a test.
PATIENCE = 120.0

KEYS = {'space': Keys.SPACE, 'left': Keys.ARROW_LEFT, 'right': Keys.ARROW_RIGHT,
        'up': Keys.ARROW_UP, 'down': Keys.ARROW_DOWN, 'escape': Keys.ESCAPE, 'f1': Keys.F1,
        'enter': Keys.ENTER}


_sandbox = None


def sandbox_works():
    """Whether Chromium's sandbox can start here.  Not as root; as a user it
    needs a new user namespace, which the kernel refuses inside a chroot and
    many containers refuse too.  Where it cannot, the tests run Chromium
    without it: they open only their own pages, with the network off."""
    global _sandbox
    if _sandbox is None:
        _sandbox = False
        if os.geteuid() != 0:
            try:
                _sandbox = subprocess.run(['unshare', '--user', 'true'],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                          timeout=PATIENCE).returncode == 0
            except (OSError, subprocess.TimeoutExpired):
                pass
    return _sandbox


class Browser:
    """mobile: a phone's viewport (the page's width=device-width holds);
    touch: touch events, and the pointer a coarse one."""
    def __init__(self, width=1024, height=1024, ratio=1, extra=(), mobile=False, touch=False,
                 load='normal'):
        self.mobile = mobile
        self.profile = tempfile.mkdtemp(prefix='voska-chromium-')
        o = webdriver.ChromeOptions()
        o.binary_location = CHROMIUM
        for a in ['--headless=new', '--no-first-run', '--no-default-browser-check',
                  '--disable-background-networking', '--disable-component-update',
                  '--disable-sync', '--disable-quic', '--disable-extensions',
                  '--disable-default-apps', '--use-angle=swiftshader',
                  '--enable-unsafe-swiftshader', '--mute-audio',
                  '--window-size=%d,%d' % (width + 64, height + 200),
                  '--user-data-dir=' + self.profile]:
            o.add_argument(a)
        for a in extra:
            o.add_argument(a)
        if not sandbox_works():
            o.add_argument('--no-sandbox')
        o.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        # 'eager': a page is open once its document is read, before the
        # files it loads have come.
        o.page_load_strategy = load
        self.log = []
        try:
            self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=o)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise
        self.size(width, height, ratio)
        if touch:
            self.driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled',
                                        {'enabled': True, 'maxTouchPoints': 5})

    def size(self, width, height, ratio=1):
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': ratio, 'mobile': self.mobile})

    def touch(self, kind, *points):
        """A touch event: kind touchStart, touchMove or touchEnd, the points
        that touch the screen after it (CSS pixels)."""
        self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
            'type': kind, 'touchPoints': [{'x': x, 'y': y} for x, y in points]})

    def window_state(self, state):
        """The browser's window 'minimized' (the page hidden) or 'normal'."""
        w = self.driver.execute_cdp_cmd('Browser.getWindowForTarget', {})
        self.driver.execute_cdp_cmd('Browser.setWindowBounds',
                                    {'windowId': w['windowId'], 'bounds': {'windowState': state}})

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def open(self, url):
        self.driver.get_log('browser')  # the page before's, not yet read
        self.log = []
        self.driver.get(url)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def state(self):
        return self.js('return typeof voska === "undefined" ? null : voska.state')

    def wait_state(self, *states):
        end = time.monotonic() + PATIENCE
        while time.monotonic() < end:
            s = self.state()
            if s in states:
                return s
            time.sleep(0.05)
        raise AssertionError('page still %r, not %r, after %d s' % (self.state(), states, PATIENCE))

    def wait_for(self, script, what):
        end = time.monotonic() + PATIENCE
        while time.monotonic() < end:
            v = self.js(script)
            if v:
                return v
            time.sleep(0.05)
        raise AssertionError('waited %d s for %s' % (PATIENCE, what))

    def keys(self, *names):
        a = ActionChains(self.driver)
        for n in names:
            a.send_keys(KEYS.get(n, n))
        a.perform()

    def console(self):
        """Every console message since the page was opened (level, text)."""
        for e in self.driver.get_log('browser'):
            self.log.append((e['level'], e['message']))
        return self.log

    def console_lines(self):
        """The show's own lines (what it writes on stdout and stderr)."""
        out = []
        for level, m in self.console():
            # 'file:///.../voska.js 1277:14 "text"'
            q = m.find(' "')
            if q >= 0 and m.endswith('"'):
                out.append(m[q + 2:-1].encode().decode('unicode_escape'))
        return out

    def frame(self):
        """The frame at the present show time, drawn again and read back (RGB)."""
        w, h, data = self.js('var d = voska.read_frame(); var c = document.getElementById("show");'
                             'return [c.width, c.height, d];')
        img = Image.frombytes('RGBA', (w, h), base64.b64decode(data))
        return img.transpose(Image.Transpose.FLIP_TOP_BOTTOM).convert('RGB')


def render(build, out_dir, times, seed, size='1024x1024'):
    """voska-render's PNGs of the build's pictures, with no display."""
    env = dict(os.environ)
    env.pop('DISPLAY', None)
    subprocess.run([os.path.join(build, 'tools/render/voska-render'), '--size', size,
                    '--seed', str(seed), out_dir] + [str(t) for t in times],
                   cwd=build, env=env, check=True, stdout=subprocess.DEVNULL, timeout=600)
    return {t: os.path.join(out_dir, 'frame-%05d.png' % t) for t in times}


def publish(build, tex, out):
    subprocess.run([os.path.join(build, 'tools/web/voska-web'), '--tex', tex, out],
                   check=True, timeout=600)
    return out
