#include "texgen_run.h"

#include "tool.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

texgen_result texgen_run(std::vector<std::string> const& args)
{
    std::string const dir = scratch_dir();
    std::string const out = dir + "/stdout", err = dir + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> words = {TEXGEN_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);

    texgen_result r = {-1, "", ""};
    pid_t pid;
    if (posix_spawn(&pid, TEXGEN_PATH, &actions, nullptr, argv.data(), environ) == 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = read_file(out);
    r.err = read_file(err);
    remove_tree(dir);
    return r;
}

std::string scratch_dir()
{
    char const* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr ? tmp : "/tmp") + "/texgen-test-XXXXXX";
    if (mkdtemp(&templ[0]) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed for " << templ;
    }
    return templ;
}

void remove_tree(std::string const& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        for (auto const& entry : dir_contents(path)) {
            remove_tree(path + "/" + entry.first);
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

std::vector<std::string> const& texgen_file_names()
{
    static std::vector<std::string> const names = {
        "5.bmp",  "4.bmp",  "3.bmp",     "2.bmp",      "1.bmp",      "0.bmp",
        "-1.bmp", "-2.bmp", "-3.bmp", "photo.bmp", "string.bmp", "string2.bmp"};
    return names;
}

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
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, texmode == GL_RGB ? GL_RGB : GL_ALPHA, GL_UNSIGNED_BYTE,
                      p.pixels.data());
    }
    glDeleteTextures(1, &tex);
    return p;
}
