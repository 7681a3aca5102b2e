// libFuzzer target: any bytes as an SVG file; the reader may refuse them, never crash or hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "svg_reader.h"

namespace {

const std::string& input_path() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("fuzz_svg_" + std::to_string(::getpid()) + ".svg")).string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(input_path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        const geometry::Polys polys = geometry::load_svg(input_path());
        (void)polys;
    } catch (const std::exception&) {
        // a refused file is a correct outcome
    }
    return 0;
}
