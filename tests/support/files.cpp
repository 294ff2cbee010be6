#include "tests/support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace corvane::test {

namespace {

[[noreturn]] void fail(const fs::path& path, const char* what)
{
    throw std::runtime_error(path.string() + ": cannot " + what + ": " + std::strerror(errno));
}

// An open descriptor, closed when it goes with errno kept as it was.
struct Fd {
    int fd;
    ~Fd()
    {
        const int e = errno;
        if (fd >= 0)
            ::close(fd);
        errno = e;
    }
};

template <class Container>
Container read_whole(const fs::path& path)
{
    const Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0)
        fail(path, "open");
    Container out;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n == 0)
            return out;
        if (n < 0 && errno != EINTR)
            fail(path, "read");
        if (n > 0)
            out.insert(out.end(), buf, buf + n);
    }
}

void write_whole(const fs::path& path, const void* data, size_t size)
{
    Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
    if (f.fd < 0)
        fail(path, "create");
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(f.fd, p, size);
        if (n < 0 && errno != EINTR)
            fail(path, "write");
        if (n > 0) {
            p += n;
            size -= size_t(n);
        }
    }
    const int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0)
        fail(path, "write");
}

// Gives the owner full rights on every directory below path, so that
// remove_all can empty them.
void make_removable(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(path, ec)))
        return;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (const auto& e : fs::directory_iterator(path, ec))
        make_removable(e.path());
}

}  // namespace

Bytes read_file(const fs::path& path) { return read_whole<Bytes>(path); }

std::string read_text(const fs::path& path) { return read_whole<std::string>(path); }

void write_file(const fs::path& path, const Bytes& bytes)
{
    write_whole(path, bytes.data(), bytes.size());
}

void write_text(const fs::path& path, std::string_view text)
{
    write_whole(path, text.data(), text.size());
}

bool staging_left(const fs::path& dir)
{
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().rfind(".corvane-", 0) == 0)
            return true;
    return false;
}

ScratchDir::ScratchDir(std::string_view prefix)
{
    std::string t = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(t.data()) == nullptr)
        fail(t, "create a scratch directory");
    path_ = t;
}

ScratchDir::~ScratchDir()
{
    if (path_.empty())
        return;
    std::error_code ec;
    if (fs::remove_all(path_, ec) == static_cast<std::uintmax_t>(-1) || fs::exists(path_, ec)) {
        make_removable(path_);
        fs::remove_all(path_, ec);
    }
}

ScratchDir::ScratchDir(ScratchDir&& other) noexcept : path_(std::move(other.path_))
{
    other.path_.clear();
}

ScratchDir& ScratchDir::operator=(ScratchDir&& other) noexcept
{
    if (this != &other) {
        ScratchDir gone(std::move(*this));
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

std::vector<std::string> ScratchDir::listing() const
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace corvane::test
