#include "host/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace corvane::host {

namespace fs = std::filesystem;

namespace {

// An existing file is its device and inode (name empty); a file still to be
// created is its directory's device and inode and its name there.
struct Identity {
    dev_t dev;
    ino_t ino;
    std::string name;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identity(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return Identity{st.st_dev, st.st_ino, {}};
    const fs::path target = follow_links(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (::stat(dir.c_str(), &st) != 0)
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino, target.filename().string()};
}

}  // namespace

std::string follow_links(const std::string& path)
{
    fs::path p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
        if (n < 0 || size_t(n) >= buf.size())
            break;
        const fs::path to(std::string(buf.data(), size_t(n)));
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p.string();
}

bool same_file(const std::string& a, const std::string& b)
{
    const auto ia = identity(a), ib = identity(b);
    return ia && ib && *ia == *ib;
}

}  // namespace corvane::host
