// Runs a tool from an argv vector, never through a shell, with stdout and
// stderr captured apart and TMPDIR pointing at a private directory (unless
// env sets it), whose leftovers are reported.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace corvane::image::test {

struct CommandOptions {
    std::vector<std::pair<std::string, std::string>> env;  // added or replacing
};

struct CommandResult {
    int exit_status = -1;  // -1 when a signal ended it
    int signal = 0;
    std::string out, err;
    std::vector<std::string> tmp_left;  // names left in its private TMPDIR
};

inline CommandResult run_command(const std::vector<std::string>& argv, const CommandOptions& o = {})
{
    namespace fs = std::filesystem;
    std::string box = (fs::temp_directory_path() / "image-cmd-XXXXXX").string();
    if (!::mkdtemp(box.data()))
        throw std::runtime_error("run_command: mkdtemp");
    const fs::path tmp = fs::path(box) / "tmp";
    fs::create_directory(tmp);
    std::vector<std::pair<std::string, std::string>> add = o.env;
    bool own_tmp = true;
    for (const auto& [name, value] : add)
        own_tmp = own_tmp && name != "TMPDIR";
    if (own_tmp)
        add.emplace_back("TMPDIR", tmp.string());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string var(*e);
        bool replaced = false;
        for (const auto& [name, value] : add)
            replaced = replaced || var.rfind(name + "=", 0) == 0;
        if (!replaced)
            env.push_back(var);
    }
    for (const auto& [name, value] : add)
        env.push_back(name + "=" + value);
    std::vector<std::string> args = argv;
    std::vector<char*> argp, envp;
    for (auto& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const fs::path out = fs::path(box) / "out", err = fs::path(box) / "err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fo = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int fe = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fo, 1);
        ::dup2(fe, 2);
        ::execvpe(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    CommandResult r;
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    auto text = [](const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    r.out = text(out);
    r.err = text(err);
    for (const auto& e : fs::directory_iterator(tmp))
        r.tmp_left.push_back(e.path().filename().string());
    fs::remove_all(box);
    return r;
}

}  // namespace corvane::image::test
