// The exact G-code volmarin-gcode writes for real drawings, kept as golden files: any change
// of a byte fails here until the files are regenerated on purpose (scripts/regen-golden).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Each row of cases.tsv becomes one parameterized test that runs the G-code program as a child
// process and compares the file it writes with a stored one. GoogleTest calls read_cases while it
// registers the tests, so the list is read before the first case starts, and a plain test at the
// end fails when it is empty. The fixture gives a case its own empty folder, which takes the
// child's stdout and stderr and its output file. After a mismatch the new output stays beside the
// golden file, and a later match removes it.
extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path GOLDEN = VOLMARIN_GOLDEN;
const fs::path FIXTURES = VOLMARIN_FIXTURES;
const fs::path DATA = VOLMARIN_TEST_DATA;

// One line of cases.tsv.
struct Case {
    std::string root;  // "fixtures" or "data"
    std::string file;  // below the root
    std::string mode;
    std::string kerf;

    // Any root other than "fixtures" falls through to DATA, a misspelt one too; the list test at
    // the end is what rejects unknown roots.
    fs::path drawing() const { return (root == "fixtures" ? FIXTURES : DATA) / file; }
    // The folder is dropped and the extension kept: "a/b.svg" with mode m and kerf 0.5 gives
    // "b.svg-m-k0.5.nc". Rows with the same file name, mode and kerf would therefore share one
    // golden file, even from different folders.
    std::string golden_name() const { return fs::path(file).filename().string() + "-" + mode + "-k" + kerf + ".nc"; }
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.golden_name(); }

std::vector<Case> read_cases() {
    std::vector<Case> cases;
    // A file that does not open makes the first getline fail, so the result is an empty list and
    // not an error.
    std::ifstream in(GOLDEN / "cases.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Case c;
        std::getline(fields, c.root, '\t');
        std::getline(fields, c.file, '\t');
        std::getline(fields, c.mode, '\t');
        std::getline(fields, c.kerf, '\t');
        cases.push_back(c);
    }
    return cases;
}

std::string test_name(const ::testing::TestParamInfo<Case>& info) {
    // Drops the ".nc" and turns "b.svg-m-k0.5" into "b_svg_m_k0_5", as GoogleTest takes only
    // letters, digits and underscores. Names must also stay unique after this folding.
    std::string name = info.param.golden_name().substr(0, info.param.golden_name().size() - 3);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// False means the file could not be opened, and `text` is then unchanged. Binary mode keeps the
// line ends as they are on disk.
bool slurp(const fs::path& p, std::string& text) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "line N: expected ..., actual ..." for the first line that differs.
std::string first_difference(const std::string& expected, const std::string& actual) {
    const std::vector<std::string> want = lines_of(expected);
    const std::vector<std::string> got = lines_of(actual);
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    const auto shown = [&](const std::vector<std::string>& lines) {
        return i < lines.size() ? "\"" + lines[i] + "\"" : std::string("(end of file)");
    };
    // lines_of gives the same lines for "a\n" and "a", so texts that differ only in the last
    // newline end up here.
    if (i == want.size() && i == got.size()) return "the lines agree; the line ends differ";
    return "first difference at line " + std::to_string(i + 1) + ":\n  expected: " + shown(want) +
           "\n  actual:   " + shown(got);
}

// Runs the program with stdout and stderr into files of the folder; the exit code.
int run_cutter(std::vector<std::string> args, const fs::path& dir) {
    args.insert(args.begin(), VOLMARIN_GCODE_EXE);
    std::vector<char*> argv;
    // argv points into the strings of `args`, so `args` must not change from here until the child
    // is started.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = (dir / "stdout").string();
    const std::string err = (dir / "stderr").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // -1 stands for a child that did not start or was ended by a signal; a real exit status is 0
    // to 255.
    int code = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    return code;
}

class GoldenGcode : public ::testing::TestWithParam<Case> {
 protected:
    void SetUp() override {
        // The process id keeps test programs running side by side out of each other's folders; the
        // index 0 only fills the parameter info, as test_name does not read it.
        dir_ = fs::temp_directory_path() /
               ("volmarin-golden-" + std::to_string(::getpid()) + "-" + test_name({GetParam(), 0}));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

}  // namespace

TEST_P(GoldenGcode, MatchesByteForByte) {
    const Case& c = GetParam();
    if (c.root == "fixtures" && !fs::is_directory(FIXTURES)) {
        GTEST_SKIP() << "the shared drawings are not here: " << FIXTURES.string();
    }
    const fs::path out = dir_ / "out.nc";
    const int code = run_cutter({c.drawing().string(), "--mode", c.mode, "--kerf", c.kerf, "-o", out.string()}, dir_);
    std::string err;
    slurp(dir_ / "stderr", err);
    ASSERT_EQ(code, 0) << err;

    const fs::path golden = GOLDEN / c.golden_name();
    fs::path actual_file = golden;
    // On a path, += appends plain text, where /= would add a folder level.
    actual_file += ".actual";
    std::string expected;
    std::string actual;
    ASSERT_TRUE(slurp(out, actual));
    // Kept apart from the comparison so that a missing golden file gets its own message, after the
    // new output has been saved.
    const bool have_golden = slurp(golden, expected);
    if (have_golden && expected == actual) {
        fs::remove(actual_file);
        return;
    }
    std::ofstream(actual_file, std::ios::binary) << actual;
    if (!have_golden) FAIL() << "no golden file " << golden.string() << "; scripts/regen-golden writes it";
    FAIL() << c.golden_name() << ": " << first_difference(expected, actual) << "\nthe new output is in "
           << actual_file.string();
}

INSTANTIATE_TEST_SUITE_P(Drawings, GoldenGcode, ::testing::ValuesIn(read_cases()), test_name);

// A missing or misread case list would leave nothing to compare.
TEST(GoldenCases, ListIsReadAndNamesKnownPlaces) {
    const std::vector<Case> cases = read_cases();
    ASSERT_FALSE(cases.empty()) << (GOLDEN / "cases.tsv").string();
    for (const Case& c : cases) {
        EXPECT_TRUE(c.root == "fixtures" || c.root == "data") << c.root;
        EXPECT_FALSE(c.mode.empty() || c.kerf.empty()) << c.file;
    }
}
