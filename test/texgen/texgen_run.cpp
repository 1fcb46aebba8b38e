/*
 * Forks a child that sets itself up from a texgen_how and execs the program, while the parent
 * polls for its end and collects the exit status, signal and output. Output travels only through
 * the files stdout and stderr in the given directory, so texgen_start and texgen_wait must get the
 * same one; texgen_run pairs them over a scratch directory. The remaining helpers make, fill,
 * snapshot and remove directory trees, and load_picture sends a bitmap through a GL texture and
 * back.
 */
#include "texgen_run.h"

#include "pictures.h"
#include "tool.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Binds the calling process for good and survives exec, so texgen_start calls it in the child.
bool refuse_renameat2()
{
    // Loads the call number and compares it: a match falls through to the EINVAL answer, anything
    // else skips one instruction to the allow.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog prog = {static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    // Has to come first: without no_new_privs the kernel refuses a filter from an unprivileged
    // process.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

pid_t texgen_start(std::vector<std::string> const& args, std::string const& dir,
                   texgen_how const& how)
{
    std::string const out = dir + "/stdout", err = dir + "/stderr";
    std::string const program = how.program.empty() ? TEXGEN_PATH : how.program;
    std::vector<std::string> words = how.before;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words, which must not change or grow before the
    // exec.
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    pid_t const pid = fork();
    if (pid == 0) {
        int const o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int const e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Exit status 126 means the child could not be set up, 127 that the exec itself failed.
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) {
            _exit(126);
        }
        // A signal that dumps core (SIGQUIT) must not leave one where the
        // tests run.
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (how.file_size_limit >= 0) {
            // An ignored signal stays ignored across exec, so this reaches the program.
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
            struct rlimit rl = {static_cast<rlim_t>(how.file_size_limit),
                                static_cast<rlim_t>(how.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        if (!how.before.empty()) {
            // LeakSanitizer cannot run under ptrace.
            char const* asan = getenv("ASAN_OPTIONS");
            // Appended last, so it overrides an earlier detect_leaks; "a=1" becomes
            // "a=1:detect_leaks=0". The entries of how.env are applied afterwards and can still
            // replace it.
            setenv("ASAN_OPTIONS",
                   (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
        }
        for (std::string const& v : how.env) {
            // Splits at the first '=' only: "A=b=c" sets A to "b=c", "A=" sets it empty, and "A"
            // unsets it.
            size_t const eq = v.find('=');
            if (eq == std::string::npos) {
                unsetenv(v.c_str());
            } else {
                setenv(v.substr(0, eq).c_str(), v.substr(eq + 1).c_str(), 1);
            }
        }
        if (how.address_space_limit >= 0) {
            struct rlimit rl = {static_cast<rlim_t>(how.address_space_limit),
                                static_cast<rlim_t>(how.address_space_limit)};
            setrlimit(RLIMIT_AS, &rl);
        }
        // Groups go first and the user last, since setuid gives up the privilege the other two
        // need. The uid serves as group id too, and the output files were already opened as the
        // original user.
        if (how.uid != static_cast<uid_t>(-1) &&
            (setgroups(0, nullptr) != 0 || setgid(how.uid) != 0 || setuid(how.uid) != 0)) {
            _exit(126);
        }
        if (how.without_renameat2 && !refuse_renameat2()) {
            _exit(126);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Polls every 10 ms and counts the sleeps, not the clock, so on a loaded machine the real wait can
// exceed limit_s.
texgen_result texgen_wait(pid_t pid, std::string const& dir, double limit_s)
{
    texgen_result r = {-1, 0, "", ""};
    int st = 0;
    bool ended = false;
    for (double waited = 0; pid > 0 && !ended && waited < limit_s; waited += 0.01) {
        pid_t const w = waitpid(pid, &st, WNOHANG);
        ended = w == pid;
        if (!ended) {
            usleep(10000);
        }
    }
    if (pid > 0 && !ended) {
        ADD_FAILURE() << "texgen still running after " << limit_s << " s";
        kill(pid, SIGKILL);
        // Reaps the killed child and fills st, so a timeout is reported as status -1 with signal
        // SIGKILL.
        waitpid(pid, &st, 0);
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    r.out = read_file(dir + "/stdout");
    r.err = read_file(dir + "/stderr");
    return r;
}

texgen_result texgen_run(std::vector<std::string> const& args, texgen_how const& how)
{
    std::string const dir = scratch_dir();
    // Generous: a loaded two-core machine under the sanitizers is slow.
    texgen_result const r = texgen_wait(texgen_start(args, dir, how), dir, 300);
    remove_tree(dir);
    return r;
}

std::string scratch_dir()
{
    char const* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr ? tmp : "/tmp") + "/texgen-test-XXXXXX";
    // mkdtemp replaces the X's in place, so templ becomes the name of the new directory.
    if (mkdtemp(&templ[0]) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed for " << templ;
    }
    return templ;
}

std::string memory_scratch_dir()
{
    struct stat st;
    if (stat("/dev/shm", &st) != 0 || !S_ISDIR(st.st_mode) || access("/dev/shm", W_OK) != 0) {
        return scratch_dir();
    }
    std::string templ = "/dev/shm/texgen-test-XXXXXX";
    if (mkdtemp(&templ[0]) == nullptr) {
        return scratch_dir();
    }
    return templ;
}

void remove_tree(std::string const& path)
{
    struct stat st;
    // lstat, so that a symbolic link is itself unlinked and its target left alone.
    if (lstat(path.c_str(), &st) != 0) {
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0700);  // a test may have made it read-only
        std::vector<std::string> names;
        DIR* d = opendir(path.c_str());
        while (dirent* e = d == nullptr ? nullptr : readdir(d)) {
            std::string const name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        if (d != nullptr) {
            closedir(d);
        }
        // Names are gathered and the directory closed first, so nothing is deleted in the middle
        // of a readdir scan and no handle stays open during the recursion.
        for (std::string const& name : names) {
            remove_tree(path + "/" + name);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

void write_file(std::string const& path, std::string const& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// A file that does not exist yields an empty string, so a caller can poll for one not yet created.
std::string read_file(std::string const& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::map<std::string, std::string> dir_contents(std::string const& dir)
{
    std::map<std::string, std::string> m;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        return m;
    }
    while (dirent* e = readdir(d)) {
        std::string const name = e->d_name;
        if (name != "." && name != "..") {
            m[name] = read_file(dir + "/" + name);
        }
    }
    closedir(d);
    return m;
}

// The folder itself has the key "", a file in it "/sub/inner.txt". Times are not recorded, so a
// rewrite with the same bytes, mode and owner goes unnoticed.
std::map<std::string, std::string> tree_snapshot(std::string const& dir)
{
    std::map<std::string, std::string> m;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) {
        return m;
    }
    std::string const what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) +
                             " " + std::to_string(st.st_gid) + " ";
    if (S_ISLNK(st.st_mode)) {
        char buf[4096];
        ssize_t const n = readlink(dir.c_str(), buf, sizeof buf);
        // readlink adds no terminating null, so the length must come from n.
        m[""] = what + std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
    } else if (S_ISDIR(st.st_mode)) {
        m[""] = what;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = d == nullptr ? nullptr : readdir(d)) {
            std::string const name = e->d_name;
            if (name != "." && name != "..") {
                // Each level puts its own name in front: inner.txt returns "", which becomes
                // "/inner.txt" in sub and "/sub/inner.txt" above it.
                for (auto const& sub : tree_snapshot(dir + "/" + name)) {
                    m["/" + name + sub.first] = sub.second;
                }
            }
        }
        if (d != nullptr) {
            closedir(d);
        }
    } else {
        // Only regular files are read; opening a FIFO, for one, could block.
        m[""] = what + (S_ISREG(st.st_mode) ? read_file(dir) : std::string());
    }
    return m;
}

std::vector<std::string> const& texgen_file_names()
{
    // Built on the first call, in the order of my_pictures, and kept, so the returned reference
    // stays valid.
    static std::vector<std::string> const names = [] {
        std::vector<std::string> all;
        for (my_picture const& p : my_pictures) {
            all.push_back(p.name);
        }
        return all;
    }();
    return names;
}

// When bmp_read returns non-zero, the sizes stay 0 and pixels empty. The queries address whatever
// is bound to GL_TEXTURE_2D, so they rely on bmp_read leaving tex bound.
loaded_picture load_picture(std::string const& path, unsigned int texmode)
{
    loaded_picture p = {1, "", 0, 0, 0, {}};
    GLuint tex = 0;
    glGenTextures(1, &tex);
    ::testing::internal::CaptureStderr();
    p.result = bmp_read(tex, path.c_str(), texmode);
    p.report = ::testing::internal::GetCapturedStderr();
    if (p.result == 0) {
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &p.width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &p.height);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &p.format);
        int const bytes = texmode == GL_RGB ? 3 : 1;
        p.pixels.assign(static_cast<size_t>(p.width) * p.height * bytes, 0);
        // With the default alignment of 4, an RGB row 3 pixels wide would take 12 bytes instead of
        // 9 and overrun the tightly sized buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, texmode == GL_RGB ? GL_RGB : GL_ALPHA, GL_UNSIGNED_BYTE,
                      p.pixels.data());
    }
    glDeleteTextures(1, &tex);
    return p;
}
