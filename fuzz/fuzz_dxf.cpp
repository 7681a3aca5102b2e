// libFuzzer target: any bytes as a DXF file must give polylines or a std::exception, never
// a crash, a hang or a sanitizer report.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "dxf_reader.h"

namespace {

// A temporary file holding the input, removed when done.
class TempFile {
 public:
    TempFile(const std::uint8_t* data, std::size_t size) {
        char name[] = "/tmp/fuzz_dxf_XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) std::abort();
        path_ = name;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

 private:
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TempFile file(data, size);
    try {
        geometry::load_dxf(file.path());
    } catch (const std::exception&) {
    }
    return 0;
}
