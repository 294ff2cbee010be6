// Which file a path names, judged by the file system rather than by the
// spelling: hard links, symbolic links and "./" spellings of one file are
// one file, and so are two spellings of a file not yet created.
#pragma once

#include <string>

namespace corvane::host {

// The path that writing to path would create or replace: the symbolic links
// of its last component followed (a dangling link leads to the file it would
// create). After 40 links the last link itself is returned.
std::string follow_links(const std::string& path);

// True when a and b name one existing file (device and inode), or one file
// that does not exist yet (one name in one directory).
bool same_file(const std::string& a, const std::string& b);

}  // namespace corvane::host
