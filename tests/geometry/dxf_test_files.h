// DXF text for tests: a header, an entities section, and a temporary folder to write it in.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace dxf_test {

// A temporary folder removed with everything in it.
class TempDir {
 public:
    TempDir()
        : path_(std::filesystem::temp_directory_path() /
                ("vm_dxf_" + std::to_string(::getpid()) + "_" + std::to_string(++n_))) {
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string write(const std::string& name, const std::string& text) const {
        const std::filesystem::path p = path_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

 private:
    static inline int n_ = 0;
    std::filesystem::path path_;
};

inline std::string header(std::optional<int> insunits) {
    std::string s = "0\nSECTION\n2\nHEADER\n";
    if (insunits) s += "9\n$INSUNITS\n70\n" + std::to_string(*insunits) + "\n";
    return s + "0\nENDSEC\n";
}

// An entities section holding `body`, and the end of the file.
inline std::string entities(const std::string& body) {
    return "0\nSECTION\n2\nENTITIES\n" + body + "0\nENDSEC\n0\nEOF\n";
}

}  // namespace dxf_test
