/*
 * Turns kernel bytes or a ready stream into an ELF by way of a temporary input file and the image
 * builder, and returns the output paths with the layout.
 */
#include "tests/boot/boot_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace corvane::boot_test {

namespace fs = std::filesystem;

Bytes read_file(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

void write_file(const fs::path& p, const Bytes& b)
{
    // The temporary stream closes at the end of this statement, so the data is on file before the
    // builder opens it.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

Bytes demo_kernel()
{
    return read_file(fs::path(CORVANE_TARGET_DIR) / "examples/demo-kernel/demo-kernel.bin");
}

Image build(const std::string& name, const Bytes& bytes, bool is_payload)
{
    // The process id keeps test processes running in parallel apart; within one process, equal
    // names overwrite each other's files.
    const fs::path dir = fs::temp_directory_path() / ("corvane-boot-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path input = dir / (name + (is_payload ? ".lzma" : ".bin"));
    write_file(input, bytes);
    Image img{dir / (name + ".elf"), dir / (name + ".linked.elf"), {}};
    image::BuildOptions o;
    (is_payload ? o.payload : o.kernel) = input.string();
    o.unchecked = is_payload;
    o.out_elf = img.elf.string();
    o.out_linked = img.linked.string();
    const image::BuildResult r = image::build_image(o);
    // A failed build is recorded but does not end the function, so the caller still gets an Image.
    EXPECT_TRUE(r.ok) << r.error;
    img.layout = r.layout;
    fs::remove(input);
    return img;
}

}  // namespace corvane::boot_test
