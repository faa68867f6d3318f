// zlgdump on a log whose texts hold control characters: one record is one line, and the escapes
// that --help names read back to the text as logged.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/log/zvlog.h"
#include "tests/os/test_os.h"

namespace {

namespace fs = std::filesystem;

// Runs command and gives its standard output.
std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

TEST(ZlgdumpTest, ControlCharactersAreEscapedOneRecordPerLine) {
    ZV_SKIP_UNLESS_POSIX("runs zlgdump through the POSIX shell, found through /proc");
    const fs::path exe =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "zlgdump" / "zlgdump";
    if (!fs::exists(exe)) GTEST_SKIP() << "zlgdump not built: " << exe;
    const fs::path dir = fs::path(::testing::TempDir()) / ("zlgdump_" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Case {
        std::string logged;
        std::string printed;  // typed from the escapes --help names
    };
    const std::vector<Case> cases = {
        {"first\nsecond", "first\\nsecond"},
        {"a\rb\tc", "a\\rb\\tc"},
        {std::string("bell\x07 esc\x1b del\x7f one\x01"), "bell\\x07 esc\\x1b del\\x7f one\\x01"},
        {"C:\\flow\\n", "C:\\\\flow\\\\n"},
        {"plain | text", "plain | text"},
    };
    std::string path;
    {
        CZVLog log;
        ASSERT_TRUE(log.SetFileNames((dir.string() + "/").c_str(), "D_", ".zlg") && log.Open(nullptr));
        for (const Case& c : cases) ASSERT_TRUE(log.WriteString(c.logged.c_str(), true));
        char p[CZVLog::kPathSize];
        ASSERT_TRUE(log.GetPath(p, sizeof(p)));
        path = p;
    }
    const std::vector<std::string> lines = Lines(Output("'" + exe.string() + "' '" + path + "'"));
    ASSERT_EQ(lines.size(), cases.size() + 1) << "one line per record, the opening note first";
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].printed);
        const std::string& line = lines[i + 1];
        // offset, kind, stamp, text: the text is the fourth field, the tabs only separate.
        const size_t text = line.find('\t', line.find('\t', line.find('\t') + 1) + 1);
        ASSERT_NE(text, std::string::npos) << line;
        EXPECT_EQ(line.substr(text + 1), cases[i].printed);
    }
    const std::string help = Output("'" + exe.string() + "' --help");
    EXPECT_NE(help.find("\\n newline"), std::string::npos) << help;
    EXPECT_NE(help.find("\\xHH"), std::string::npos) << help;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
