// The failure report: its lines, the folders it may go to, and the message box text.
#include <algorithm>
#include <cctype>
#include <exception>
#include <fstream>
#include <functional>
#include <system_error>

#include "startcheck.h"
#include "support_contact.h"

namespace fs = std::filesystem;

namespace startcheck {

namespace {

// Written ahead of the text, so that Windows editors recognise the file as UTF-8.
constexpr char UTF8_BOM[] = "\xEF\xBB\xBF";
constexpr char NO_ARRAY_FILES[] = "  (ne se najdeni BLAS ili fajlovi od bibliotekata za nizi!)";

// A piece of the report that cannot be read gives its "?" form and never stops the report.
std::string or_unknown(const std::string& label, const std::function<std::string()>& read) {
    // Anything thrown while reading ends here, so one failing query costs one line: a thrown "x"
    // under the label "Programa: " gives "Programa: ? (x)".
    try {
        return label + read();
    } catch (const std::exception& e) {
        return label + "? (" + e.what() + ")";
    } catch (...) {
        return label + "?";
    }
}

std::string system_line(const Platform& platform) {
    return or_unknown("Windows: ", [&] {
        const std::optional<SystemVersion> v = platform.system_version();
        if (!v) return std::string("?");
        // Version 10.0, build 19045, without a service pack, reads "10.0 build 19045  (Windows
        // 10)"; the double space is the empty service pack. The label says Windows on Linux too,
        // where the kernel's numbers fill the line.
        return std::to_string(v->major) + "." + std::to_string(v->minor) + " build " + std::to_string(v->build) + " " +
               v->service_pack + " (" + v->description + ")";
    });
}

std::string bitness_line(const Platform& platform) {
    return or_unknown("Windows 64-bit: ", [&] {
        // Windows sets this variable for a 32-bit process on a 64-bit system. Otherwise the
        // machine name decides: "AMD64" and "x86_64" give "da", "x86" gives "ne".
        const std::optional<std::string> wow = platform.environment("PROCESSOR_ARCHITEW6432");
        return (wow && !wow->empty()) || platform.machine_name().ends_with("64") ? "da" : "ne";
    });
}

std::string runtime_line(const Platform& platform) {
    return or_unknown("C++ runtime: ", [&] {
        std::string text = platform.runtime_version();
        // Compiler version texts may contain line breaks, which would split this one line of the
        // report.
        std::replace(text.begin(), text.end(), '\r', ' ');
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    });
}

std::string features_text(const Platform& platform) {
    const std::vector<ProcessorFeature>& features = report_features();
    const Reading<std::vector<bool>> present = platform.processor_features(features);
    // Answers are matched to features by position, so the counts must agree before the loop
    // indexes both.
    if (!present.value || present.value->size() != features.size()) return "? (" + present.error + ")";
    std::string text;
    for (std::size_t i = 0; i < features.size(); ++i) {
        if (i) text += ' ';
        text += std::string(features[i].name) + "=" + ((*present.value)[i] ? "da" : "ne");
    }
    return text;
}

std::string lower(std::string text) {
    // Taken as unsigned char because tolower is undefined for negative values, which the bytes of
    // non-ASCII UTF-8 names could otherwise be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool is_array_library_file(const fs::path& file) {
    const std::string name = lower(to_utf8(file.filename()));
    // "openblas" may stand anywhere, as in "libopenblas.dll", while the runtime names must come
    // first, which also covers "vcruntime140_1.dll".
    return name.find("openblas") != std::string::npos || name.starts_with("msvcp140") ||
           name.starts_with("vcruntime140");
}

std::string file_line(const fs::path& folder, const fs::path& file) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    // -1 marks a file that was found but whose size could not be read; the line is kept, since its
    // presence is already useful.
    const std::string size_text = ec ? "-1" : std::to_string(size);
    return "  " + to_utf8(file.lexically_relative(folder)) + " (" + size_text + ")";
}

std::vector<std::string> array_library_lines(const fs::path& folder) {
    std::vector<std::string> lines;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // An error while opening or advancing ends the walk without throwing, and the lines gathered
    // so far are kept. A missing folder thus gives just the NO_ARRAY_FILES line.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Kept apart from ec, so that a file whose type cannot be read is skipped without ending
        // the walk.
        std::error_code type_ec;
        if (it->is_regular_file(type_ec) && is_array_library_file(it->path()))
            lines.push_back(file_line(folder, it->path()));
    }
    // Directory order is unspecified; sorting makes two reports comparable.
    std::sort(lines.begin(), lines.end());
    if (lines.empty()) lines.emplace_back(NO_ARRAY_FILES);
    return lines;
}

// Error texts may span several lines; each becomes a line of the report.
void append_text_lines(std::vector<std::string>& lines, const std::string& text) {
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // "a\r\nb" becomes "a" and "b". The '\r' must go, because report() puts "\r\n" between the
        // lines again.
        if (line.ends_with('\r')) line.pop_back();
        lines.push_back(line);
        // Checked after the push, so text behind the last break is kept, and empty text gives one
        // empty line.
        if (end == std::string::npos) return;
        start = end + 1;
    }
}

std::string joined(const std::vector<std::string>& lines, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? separator : "") + lines[i];
    return text;
}

bool write_report(const fs::path& folder, const std::string& text) {
    std::error_code ec;
    // An existing folder is no error; a missing one is created together with its parents.
    fs::create_directories(folder, ec);
    if (ec) return false;
    // Binary mode keeps Windows from turning "\r\n" into "\r\r\n"; an earlier report of the same
    // name is replaced.
    std::ofstream out(folder / REPORT_NAME, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << UTF8_BOM << text;
    // Closing flushes the buffer, so a full disk shows up in the fail() below and the next folder
    // gets its turn.
    out.close();
    return !out.fail();
}

}  // namespace

const std::vector<ProcessorFeature>& report_features() {
    // The order here is the order of the answers and of the report. The Linux platform looks these
    // numbers up in kernel_flags(), so both tables must change together.
    static const std::vector<ProcessorFeature> features = {
        {"SSE2", 10}, {"SSE3", 13}, {"SSSE3", 36}, {"SSE4.1", 37}, {"SSE4.2", 38}, {"AVX", 39}, {"AVX2", 40},
    };
    return features;
}

std::string to_utf8(const fs::path& path) {
    // In C++20 u8string() yields char8_t units, which are copied one by one into an ordinary
    // string.
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// Going through u8string makes the path read the bytes as UTF-8; a plain std::string would be
// taken in the local code page on Windows.
fs::path path_from_utf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::vector<std::string> _cpu_info(const Platform& platform) {
    const std::string name = or_unknown("Procesor: ", [&] {
        const Reading<std::string> reading = platform.processor_name();
        return reading.value ? *reading.value : "? (" + reading.error + ")";
    });
    // Guarded apart from the name, so that one failing does not cost the other.
    return {name, or_unknown("Mozznosti: ", [&] { return features_text(platform); })};
}

std::vector<std::string> _app_files(const fs::path& folder) {
    std::vector<std::string> lines = {"Folder: " + to_utf8(folder)};
    const std::vector<std::string> files = array_library_lines(folder);
    lines.insert(lines.end(), files.begin(), files.end());
    return lines;
}

std::vector<std::string> report_lines(const Platform& platform, const std::string& error_text) {
    std::vector<std::string> lines = {
        "VOLMARIN - greska pri startuvanje",
        std::string("Isprati go ovoj fajl na ") + SUPPORT_EMAIL,
        "",
        system_line(platform),
        bitness_line(platform),
        runtime_line(platform),
        or_unknown("Programa: ", [&] { return to_utf8(platform.program_path()); }),
    };
    for (const std::string& line : _cpu_info(platform)) lines.push_back(line);
    fs::path folder;
    // program_path() may throw, and the "Programa" line above already shows the reason. The folder
    // then stays empty, the search finds nothing in it, and the error text still follows.
    try {
        folder = platform.program_path().parent_path();
    } catch (...) {
    }
    for (const std::string& line : _app_files(folder)) lines.push_back(line);
    lines.emplace_back();
    append_text_lines(lines, error_text);
    return lines;
}

std::vector<fs::path> report_folders(const Platform& platform) {
    // In order of preference, with the Desktop first, where the user will see the file. An empty
    // base is left out, since appending to it would give a path relative to the current folder.
    std::vector<fs::path> folders;
    if (const fs::path home = platform.home_folder(); !home.empty()) folders.push_back(home / "Desktop");
    if (const fs::path local = platform.local_data_folder(); !local.empty()) folders.push_back(local / "Volmarin");
    return folders;
}

std::optional<fs::path> report(const Platform& platform, const std::string& error_text) {
    const std::string text = joined(report_lines(platform, error_text), "\r\n");
    // Stops at the first folder that takes the complete file. If none does, the empty result makes
    // message_text() say that the report could not be saved.
    for (const fs::path& folder : report_folders(platform))
        if (write_report(folder, text)) return folder / REPORT_NAME;
    return std::nullopt;
}

std::string message_text(const std::optional<fs::path>& report_path) {
    return joined(
        {
            "Програмата не може да се стартува на овој компјутер.",
            "",
            "Направен е извештај за грешката:",
            report_path ? to_utf8(*report_path) : "(не може да се запише)",
            "",
            std::string("Испратете го тој фајл на ") + SUPPORT_EMAIL + ".",
            "",
            "Ако имате антивирус, проверете дали во карантин има фајл од Volmarin (на пр. openblas) и вратете го.",
        },
        "\n");
}

}  // namespace startcheck
