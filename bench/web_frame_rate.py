# The show in headless Chromium (SwiftShader's WebGL) beside the desktop's
# (Mesa's llvmpipe under Xvfb), at 1920x1080 in the same run: frames per
# second at one show time of each phase, drawn back to back; the frames a
# second of a whole show as played (requestAnimationFrame); the time from
# opening the page to its first frame, the one-second wait aside; and the
# published folder's size.  Prints a Markdown section.
#
#   web_frame_rate.py BUILD_DIR [ROUNDS]
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'test', 'web'))
from browser import Browser, publish  # noqa: E402

PHASES = [('loading-bar', 2500), ('numbered-picture', 3050), ('ending', 13600), ('fade', 14800)]


def desktop(build, rounds):
    xvfb = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'scripts', 'with-xvfb')
    out = subprocess.run([xvfb, '1920x1080x24', 'bench/bench_frame_rate', str(rounds), '0.05'],
                         cwd=build, check=True, capture_output=True, text=True).stdout
    rates = {}
    for line in out.splitlines():
        f = line.split()
        if f and not f[0].startswith('#'):
            rates[f[0]] = float(f[2])
    return rates


def web(site, rounds):
    rates, played, opening = {}, [], []
    with Browser(1920, 1080) as b:
        page = 'file://' + site + '/index.html?seed=4'
        for _ in range(3):
            b.open(page)
            b.wait_state('playing')
            b.wait_for('return voska.times.first_frame > 0', 'the first frame')
            t = b.js('return voska.times')
            opening.append((t['unpacked'], t['loaded'], t['first_frame'] - b.js('return voska.waited')))
        b.keys('space')
        for name, t in PHASES:
            b.js('voska.seek(arguments[0])', t)
            b.js('voska.draw_frames(5)')  # warm
            per = []
            for _ in range(rounds):
                ms = b.js('return voska.draw_frames(10)')
                per.append(10000.0 / ms)
            rates[name] = statistics.median(per)
        # A whole show as it plays.
        b.open(page)
        b.wait_state('playing')
        f0, t0 = b.js('return [voska.frames, performance.now()]')
        b.wait_state('ended')
        f1, t1 = b.js('return [voska.frames, performance.now()]')
        played.append((f1 - f0) / ((t1 - t0) / 1000.0))
    return rates, played[0], opening


def main():
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    load = open('/proc/loadavg').read().split()[:3]
    with tempfile.TemporaryDirectory() as tmp:
        site = publish(build, os.path.join(build, 'tex'), os.path.join(tmp, 'site'))
        sizes = {}
        for root, _, files in os.walk(site):
            for f in files:
                p = os.path.join(root, f)
                sizes[os.path.relpath(p, site)] = os.path.getsize(p)
        d = desktop(build, rounds)
        w, played, opening = web(site, rounds)
    total = sum(sizes.values())
    pictures = sum(v for k, v in sizes.items() if k.startswith('tex/'))
    print('## Browser')
    print()
    print('Made by `scripts/bench-web` on %s: %d CPUs, load average'
          % (time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime()), os.cpu_count()))
    print('%s at the start. Headless Chromium with SwiftShader (WebGL on the CPU)' % ' '.join(load))
    print('beside the desktop show under Xvfb with llvmpipe, both 1920x1080, in the')
    print('same run.')
    print()
    print('Frames per second at one show time of each phase, drawn back to back (the')
    print('desktop: display() with its swap; the page: display() and one pixel read back,')
    print('which waits for the frame), medians of %d rounds:' % rounds)
    print()
    print('| phase | t (ms) | desktop | browser | browser / desktop |')
    print('|---|---|---|---|---|')
    for name, t in PHASES:
        print('| %s | %d | %.1f | %.1f | %.2f |' % (name, t, d[name], w[name], w[name] / d[name]))
    print()
    print('A whole show as the page plays it (requestAnimationFrame): %.1f frames a second.' % played)
    print()
    print('From opening the page (file://) to its first frame, the one-second wait')
    print('aside, three openings: %s ms; of that, the pictures and the module were'
          % ', '.join('%.0f' % o[2] for o in opening))
    print('unpacked at %s ms, and loaded into the GL (my_init) by %s ms.'
          % (', '.join('%.0f' % o[0] for o in opening), ', '.join('%.0f' % o[1] for o in opening)))
    print()
    print('The published folder of the default show: %.2f MB (%d bytes): the pictures'
          % (total / 1e6, total))
    print('%.2f MB (the photo %.2f MB), the module (voska-wasm.js) %.0f KB, the page\'s'
          % (pictures / 1e6, sizes['tex/photo.bmp.js'] / 1e6, sizes['voska-wasm.js'] / 1e3))
    print('program (voska.js) %.0f KB.' % (sizes['voska.js'] / 1e3))


if __name__ == '__main__':
    main()
