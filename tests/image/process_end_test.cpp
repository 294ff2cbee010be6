// How corvane-image ends when what is around it fails: a cleanup signal
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT) during a real link removes the scratch
// directory and the staged outputs, ends the linker and then the tool with
// the signal, and leaves an earlier output as it was; a lost standard
// output gives 73.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <fstream>
#include <sstream>

#include "corvane/layout.h"
#include "tests/support/files.h"
#include "tests/support/inputs.h"
#include "tests/support/lzma.h"

namespace corvane::test {
namespace {

const std::string tool = CORVANE_BIN_DIR "/corvane-image";

// Starts argv with TMPDIR set, stdout and stderr into files and, when
// memory is given, an address space of that many bytes.
pid_t start(const std::vector<std::string>& argv, const std::string& tmpdir, const std::string& out,
            const std::string& err, rlim_t memory = 0)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
        const struct rlimit limit = {memory, memory}, no_core = {0, 0};
        if (memory)
            ::setrlimit(RLIMIT_AS, &limit);
        ::setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT leaves no core file
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// A child of parent running the cross linker, or 0.
pid_t linker_child(pid_t parent)
{
    const fs::path ld = fs::canonical(CORVANE_CROSS_LD);
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        int ppid = 0;
        rest >> state >> ppid;
        std::error_code ec;
        if (ppid == parent && fs::read_symlink(e.path() / "exe", ec) == ld)
            return pid_t(std::stoi(name));
    }
    return 0;
}

struct SignalCase {
    const char* name;
    int sig;
};

const SignalCase signal_cases[] = {
    {"sigint", SIGINT}, {"sigterm", SIGTERM}, {"sighup", SIGHUP}, {"sigquit", SIGQUIT}};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalDuringLink : public ScratchTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalDuringLink, RemovesItsFilesAndEndsWithTheSignal)
{
    const int sig = GetParam().sig;
    // A large unchecked payload keeps the linker busy for a while; the test
    // stops it once found, so that the signal surely comes during the link.
    Bytes payload(16 << 20, 0);
    payload[0] = 0x5d;
    write_file(dir / "big.lzma", payload);
    fs::create_directory(dir / "tmp");
    fs::create_directory(dir / "out");
    write_file(dir / "out/loader.elf", Bytes{'o', 'l', 'd'});
    const std::vector<std::string> argv = {tool,
                                           "--payload",
                                           path("big.lzma"),
                                           "--unchecked",
                                           "-o",
                                           path("out/loader.elf"),
                                           "--bin",
                                           path("out/loader.bin")};
    pid_t pid = 0, ld = 0;
    for (int attempt = 0; attempt < 5 && !ld; ++attempt) {
        pid = start(argv, path("tmp"), path("stdout"), path("stderr"));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (!ld && ::waitpid(pid, &status, WNOHANG) == 0 &&
               std::chrono::steady_clock::now() < until)
            ld = linker_child(pid);
        if (ld)
            break;
        // The link ended before the linker was seen: start again.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        write_file(dir / "out/loader.elf", Bytes{'o', 'l', 'd'});
        fs::remove(dir / "out/loader.bin");
    }
    ASSERT_NE(ld, 0) << "the linker was never seen running";
    ::kill(ld, SIGSTOP);
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_EQ(read_file(dir / "out/loader.elf"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(listing(), (std::vector<std::string>{"big.lzma", "out", "stderr", "stdout", "tmp"}));
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir / "out"))
        out.push_back(e.path().filename().string());
    EXPECT_EQ(out, std::vector<std::string>{"loader.elf"});
    // The linker was ended and waited for.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(ld)));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringLink, ::testing::ValuesIn(signal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using LostOutput = ScratchTest;

TEST_F(LostOutput, FullStandardOutputGivesStatus73)
{
    write_file(dir / "k.bin", test_kernel(0x4000));
    fs::create_directory(dir / "tmp");
    const pid_t pid =
        start({tool, path("k.bin"), "-o", path("k.elf")}, path("tmp"), "/dev/full", path("err"));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 73);
    EXPECT_EQ(read_text(dir / "err"),
              "corvane-image: standard output: cannot write: No space left on device\n");
}

struct MemoryCase {
    const char* name;
    std::vector<std::string> options;
    const char* err;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

const MemoryCase memory_cases[] = {
    // The kernel and the compressed stream do not fit: operator new fails.
    {"allocation", {"--dict", "0x10000"}, "corvane-image: out of memory\n"},
    // liblzma cannot set up a 1.5 GiB dictionary.
    {"liblzma",
     {"--dict", "0x60000000"},
     "corvane-image: cannot start the LZMA encoder: out of memory\n"},
};

class OutOfMemory : public ScratchTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(OutOfMemory, GivesStatus71)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
    write_file(dir / "k.bin", test_kernel(kernel_room));
    fs::create_directory(dir / "tmp");
    std::vector<std::string> argv = {tool, path("k.bin"), "-o", path("k.elf")};
    argv.insert(argv.end(), GetParam().options.begin(), GetParam().options.end());
    const pid_t pid = start(argv, path("tmp"), path("out"), path("err"), rlim_t(48) << 20);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 71);
    EXPECT_EQ(read_text(dir / "err"), GetParam().err);
    EXPECT_FALSE(fs::exists(dir / "k.elf"));
}

INSTANTIATE_TEST_SUITE_P(Limits, OutOfMemory, ::testing::ValuesIn(memory_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A valid stream whose header names a dictionary far beyond what its
// check can use is checked within a memory limit that such a dictionary
// would break, and embedded as it was given.
struct DictionaryCase {
    const char* name;
    uint32_t dict;  // the header's dictionary field
};

void PrintTo(const DictionaryCase& c, std::ostream* os) { *os << c.name; }

const DictionaryCase dictionary_cases[] = {{"all_ones", 0xFFFFFFFF}, {"two_gib", 0x80000000}};

class HugeDictionaryField : public ScratchTest,
                            public ::testing::WithParamInterface<DictionaryCase> {};

TEST_P(HugeDictionaryField, IsCheckedWithinTheRoomAndEmbeddedUnchanged)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
    Bytes stream = liblzma_encode(test_kernel(0x4000), image_settings());
    for (uint32_t i = 0; i < lzma::dict_size_bytes; ++i)
        stream[lzma::dict_size_offset + i] = uint8_t(GetParam().dict >> (8 * i));
    write_file(dir / "s.lzma", stream);
    fs::create_directory(dir / "tmp");
    const pid_t pid =
        start({tool, "--payload", path("s.lzma"), "-o", path("s.elf"), "--bin", path("s.bin")},
              path("tmp"), path("out"), path("err"), rlim_t(512) << 20);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_text(dir / "err");
    const Bytes image = read_file(dir / "s.bin");
    ASSERT_GE(image.size(), stream.size());
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), image.end() - stream.size()));
}

INSTANTIATE_TEST_SUITE_P(Fields, HugeDictionaryField, ::testing::ValuesIn(dictionary_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::test
