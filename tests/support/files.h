// Files and scratch directories for the tests. A scratch directory lies
// under $TMPDIR (/tmp when it is unset) and goes, with all that is in it,
// when its owner goes, so that a run of the suite leaves nothing behind.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bytes.h"

namespace corvane::test {

namespace fs = std::filesystem;

// Whole files; each throws std::runtime_error naming the file and the
// reason when it cannot be read or written.
Bytes read_file(const fs::path& path);
std::string read_text(const fs::path& path);
void write_file(const fs::path& path, const Bytes& bytes);
void write_text(const fs::path& path, std::string_view text);

// Whether a staging directory of the host tools' output set (a name that
// begins ".corvane-", see host/output_set.h) is left anywhere below dir.
bool staging_left(const fs::path& dir);

class ScratchDir {
public:
    // Creates PREFIX-XXXXXX under the temporary directory; throws
    // std::runtime_error when it cannot.
    explicit ScratchDir(std::string_view prefix = "corvane-test");
    // Removes the directory, first making every directory in it writable
    // again, so that a test may take permissions away.
    ~ScratchDir();
    ScratchDir(ScratchDir&& other) noexcept;
    ScratchDir& operator=(ScratchDir&& other) noexcept;

    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& name) const { return path_ / name; }
    // The names of the entries in the directory, sorted.
    std::vector<std::string> listing() const;

private:
    fs::path path_;  // empty once moved from
};

// A fixture with a fresh scratch directory for each test.
class ScratchTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    const fs::path dir = scratch.path();

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::vector<std::string> listing() const { return scratch.listing(); }
};

}  // namespace corvane::test
