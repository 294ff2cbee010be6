#include "tests/support/image.h"

#include <stdexcept>

namespace corvane::test {

namespace {

TestImage build(const Bytes& input, bool is_payload)
{
    TestImage img{ScratchDir("corvane-test-image"), {}, {}, {}, {}};
    img.elf = img.dir / "loader.elf";
    img.bin = img.dir / "loader.bin";
    img.linked = img.dir / "loader.linked.elf";
    const fs::path in = img.dir / (is_payload ? "payload.lzma" : "kernel.bin");
    write_file(in, input);
    image::BuildOptions o;
    (is_payload ? o.payload : o.kernel) = in.string();
    o.unchecked = is_payload;
    o.out_elf = img.elf.string();
    o.out_bin = img.bin.string();
    o.out_linked = img.linked.string();
    const image::BuildResult r = image::build_image(o);
    if (!r.ok)
        throw std::runtime_error("image build: " + r.error);
    img.layout = r.layout;
    fs::remove(in);
    return img;
}

}  // namespace

TestImage image_with_kernel(const Bytes& kernel) { return build(kernel, false); }

TestImage image_with_payload(const Bytes& payload) { return build(payload, true); }

}  // namespace corvane::test
