/*
 * Runs the recorder program as a child process and hands back how it ended and what it wrote, plus
 * the helpers tests use to inspect the results. The render calls narrow down to render_with, which
 * goes through spawn, waits under a deadline and reads the captured files. The terminal variant
 * forks on its own, because its output arrives through a pty and not through files. A fixture's
 * scratch folder must exist before a run, since the child changes into it and the capture files
 * sit beside it.
 */
#include "render_run.h"

#include "process.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The names are compared with their '=', so a variable that merely starts with DISPLAY is kept.
bool drops(char const* e)
{
    for (char const* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "XAUTHORITY="}) {
        if (strncmp(e, name, strlen(name)) == 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> headless_env(std::vector<std::string> const& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (std::string const& x : extra) {
            size_t const eq = x.find('=');
            // Compares up to and including the '='. For LANG=C, eq is 4 and the five characters
            // LANG= must match, so LANGUAGE=en stays. Each extra entry therefore needs an '='.
            replaced = replaced || strncmp(*e, x.c_str(), eq + 1) == 0;
        }
        if (!drops(*e) && !replaced) {
            env.push_back(*e);
        }
    }
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The first n CPUs of those this process may run on.
void keep_cpus(unsigned int n)
{
    // With CPUs 2, 3 and 5 allowed and n = 2, CPUs 2 and 3 are kept; when n exceeds what is
    // allowed, all of them are. If the current set cannot be read, the process stays as it was.
    cpu_set_t all, kept;
    CPU_ZERO(&kept);
    if (sched_getaffinity(0, sizeof all, &all) != 0) {
        return;
    }
    for (int c = 0; c < CPU_SETSIZE && n > 0; ++c) {
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &kept);
            --n;
        }
    }
    sched_setaffinity(0, sizeof kept, &kept);
}

pid_t spawn(std::vector<std::string> const& args, render_how const& how,
            std::string const& cwd, std::string const& out, std::string const& err)
{
    std::vector<std::string> argv = how.before;
    argv.push_back(render_program());
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> extra = how.env;
    if (!how.before.empty()) {
        // LeakSanitizer cannot run under ptrace (strace).
        char const* asan = getenv("ASAN_OPTIONS");
        // Appended last, so it overrides an earlier detect_leaks while the caller's other options
        // remain: a=1 becomes a=1:detect_leaks=0. Being in extra, the entry also replaces the
        // inherited ASAN_OPTIONS.
        extra.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                        ":detect_leaks=0");
    }
    // Built before the fork, which leaves the child little more than system calls to make before
    // it execs.
    std::vector<std::string> env = headless_env(extra);
    std::vector<char*> argp = c_strings(argv);
    std::vector<char*> envp = c_strings(env);
    pid_t const pid = fork();
    if (pid == 0) {
        int const o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int const e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int const in = open("/dev/null", O_RDONLY);
        // A failed setup ends the child with 127, as a failed exec does below, so the parent sees
        // an exit status in both cases.
        if (o < 0 || e < 0 || in < 0 || chdir(cwd.c_str()) != 0) {
            _exit(127);
        }
        dup2(o, 1);
        dup2(e, 2);
        dup2(in, 0);
        // A shell may have started the tests with these ignored, which the
        // program would keep.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        // SIGQUIT dumps core: none where the tests run.
        rlimit const no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (how.file_limit > 0) {
            // An ignored signal stays ignored across exec, so a write past the limit returns an
            // error and does not kill the program. The limit also covers the stdout and stderr
            // files.
            signal(SIGXFSZ, SIG_IGN);
            rlim_t const n = static_cast<rlim_t>(how.file_limit);
            rlimit const r = {n, n};
            setrlimit(RLIMIT_FSIZE, &r);
        }
        if (how.address_space_limit > 0) {
            rlimit const stack = {8 << 20, 8 << 20};
            rlim_t const n = static_cast<rlim_t>(how.address_space_limit);
            rlimit const r = {n, n};
            // Exits rather than running without the limits, which would let a test pass without
            // having tested them.
            if (setrlimit(RLIMIT_STACK, &stack) != 0 || setrlimit(RLIMIT_AS, &r) != 0) {
                _exit(127);
            }
        }
        if (how.cpus > 0) {
            // The CPU set is inherited through exec and by the threads the program starts.
            keep_cpus(how.cpus);
        }
        // A path, for the words before the program (strace).
        execvpe(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    return pid;
}

}  // namespace

std::string render_program()
{
    return build_dir() + "/tools/render/voska-render";
}

std::vector<std::string> words(std::string const& s)
{
    std::vector<std::string> w;
    size_t i = 0;
    // For two words with two spaces between them, the second space yields an empty word, which is
    // dropped. A trailing space leaves i at the size and ends the loop.
    while (i < s.size()) {
        size_t const j = s.find(' ', i);
        std::string const word = s.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (!word.empty()) {
            w.push_back(word);
        }
        if (j == std::string::npos) {
            break;
        }
        i = j + 1;
    }
    return w;
}

std::string slurp(std::string const& path)
{
    return read_file(path);
}

void render_test::SetUp()
{
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char pattern[] = "/tmp/voska-render-test.XXXXXX";
    char* d = mkdtemp(pattern);
    ASSERT_NE(d, nullptr);
    parent = d;
    // One level below parent, so that the captured output and other helper files stay out of
    // listing().
    dir = parent + "/run";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(symlink((build_dir() + "/tex").c_str(), (dir + "/tex").c_str()), 0);
}

void render_test::TearDown()
{
    // Empty when mkdtemp failed, as TearDown runs even then. rm removes the tex link itself and
    // not the folder it points to.
    if (!parent.empty()) {
        run_command({"rm", "-rf", parent}, 60);
    }
}

render_result render_test::render(std::string const& args)
{
    return render_argv(words(args));
}

render_result render_test::render_argv(std::vector<std::string> const& args,
                                       std::vector<std::string> const& env, long file_limit)
{
    render_how how;
    how.env = env;
    how.file_limit = file_limit;
    return render_with(args, how);
}

render_result render_test::render_with(std::vector<std::string> const& args,
                                       render_how const& how)
{
    std::string const out = parent + "/stdout", err = parent + "/stderr";
    // Both files are truncated at each start, so a second run in the same test replaces the output
    // of the first.
    pid_t const pid = spawn(args, how, dir, out, err);
    // Generous: a loaded two-core machine draws and encodes slowly.
    child_end const e = wait_child(pid, 300);
    if (!e.ended) {
        kill_child(pid);
    }
    return {e.ended, e.signalled, e.status, read_file(out), read_file(err)};
}

render_result render_test::render_on_terminal(std::string const& args)
{
    std::vector<std::string> argv = {render_program()};
    for (std::string const& w : words(args)) {
        argv.push_back(w);
    }
    std::vector<std::string> env = headless_env({});
    std::vector<char*> argp = c_strings(argv);
    std::vector<char*> envp = c_strings(env);
    int master = -1;
    // The child gets the pty as stdin, stdout and stderr. The terminal's default settings turn
    // each newline written into a carriage return and a newline, which is how it appears in out.
    pid_t const pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    render_result r{false, false, -1, "", ""};
    if (pid < 0) {
        return r;
    }
    // Read until the program has closed its side (EIO on Linux).
    double const deadline = seconds_now() + 300;
    pollfd p = {master, POLLIN, 0};
    while (seconds_now() < deadline) {
        // The 100 ms timeout brings the loop back to the deadline check even when the program
        // writes nothing.
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buf[4096];
        ssize_t const n = read(master, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        r.out.append(buf, static_cast<size_t>(n));
    }
    close(master);
    child_end const e = wait_child(pid, 30);
    if (!e.ended) {
        kill_child(pid);
    }
    r.ended = e.ended;
    r.signalled = e.signalled;
    r.status = e.status;
    return r;
}

pid_t render_test::start(std::vector<std::string> const& args)
{
    // The caller has to wait for the pid, or kill it, before TearDown deletes the folder.
    return spawn(args, render_how(), dir, parent + "/stdout", parent + "/stderr");
}

std::vector<std::string> render_test::listing(std::string const& sub) const
{
    std::vector<std::string> names;
    DIR* d = opendir((sub.empty() ? dir : dir + "/" + sub).c_str());
    // A folder that cannot be opened gives the same empty list as an empty folder.
    if (d == nullptr) {
        return names;
    }
    while (dirent* e = readdir(d)) {
        std::string const n = e->d_name;
        if (n != "." && n != ".." && !(sub.empty() && n == "tex")) {
            names.push_back(n);
        }
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool read_png(std::string const& path, image* img)
{
    png_image p{};
    p.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&p, path.c_str())) {
        return false;
    }
    p.format = PNG_FORMAT_RGB;
    img->width = static_cast<int>(p.width);
    img->height = static_cast<int>(p.height);
    // The size follows from the format, so that is set first; 2 by 1 pixels of RGB take 6 bytes.
    img->rgb.resize(PNG_IMAGE_SIZE(p));
    return png_image_finish_read(&p, nullptr, img->rgb.data(), 0, nullptr) != 0;
}

double psnr(image const& a, image const& b)
{
    // Images that differ in size, or are empty, score 0, so a threshold check fails on them.
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() ||
        a.rgb.empty()) {
        return 0;
    }
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        double const d = static_cast<double>(a.rgb[i]) - b.rgb[i];
        sum += d * d;
    }
    if (sum == 0) {
        return 99;
    }
    // The mean is over samples, three a pixel. If every sample is off by 1, mse is 1 and the
    // result about 48.1 dB.
    double const mse = sum / static_cast<double>(a.rgb.size());
    return 10 * std::log10(255.0 * 255.0 / mse);
}
