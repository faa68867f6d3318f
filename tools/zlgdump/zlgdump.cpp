// zlgdump: prints every record of ZLG log files in order, one line each:
// offset, kind, stamp and text (GBK converted to UTF-8; data records in hex).
// Control characters of a text are escaped (kEscapes), so that one record is
// always one line and its fields stay apart.
// Says clearly on standard error when a file is not a ZLG file or is cut
// short; the exit code is the worst read result (0: every file read whole).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "support/log/zlg_reader.h"

namespace {

const char kDigits[] = "0123456789abcdef";

std::string Hex(const std::string& data, size_t maxBytes) {
    std::string out;
    size_t n = data.size() < maxBytes ? data.size() : maxBytes;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    if (n < data.size()) out += "...";
    return out;
}

// How texts are printed; also the words of --help.
const char kEscapes[] =
    "Control characters in texts are escaped so that one record is one line: \\n newline, \\r "
    "carriage return, \\t tab, \\xHH any other byte below 0x20 and 0x7f, and \\\\ a "
    "backslash.";

// text with every control byte (below 0x20, and 0x7f) and the backslash escaped. Bytes from
// 0x80 up are left alone: they are GBK (or UTF-8) characters, never controls.
std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out.push_back(kDigits[c >> 4]);
            out.push_back(kDigits[c & 15]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

std::string Shown(const std::string& gbk, bool convert) {
    if (!convert) return Escaped(gbk);
    std::string utf8;
    zlg::GbkToUtf8(gbk, &utf8);
    return Escaped(utf8);
}

void PrintHeader(const char* path, const zlg::Header& h, bool convert) {
    std::printf("# %s\n# version %u, header %u bytes, data end %u, high water %u, records %u, packs %u\n",
                path, h.version, h.headerSize, h.dataEnd, h.highWater, h.recordCount, h.packCount);
    int used = h.kindCount < zlg::kMaxKinds ? h.kindCount : zlg::kMaxKinds;
    for (int i = 0; i < used; ++i)
        std::printf("# kind %u \"%s\"%s\n", h.kinds[i].id, Shown(h.kinds[i].name, convert).c_str(),
                    h.kinds[i].enabled ? "" : " (disabled)");
}

int DumpFile(const std::string& path, bool showHeader, bool convert) {
    zlg::Header header{};
    bool headerShown = false;
    std::string message;
    // ReadFile fills the header before it visits the first record.
    auto visit = [&](const zlg::Record& r) {
        if (showHeader && !headerShown) {
            PrintHeader(path.c_str(), header, convert);
            headerShown = true;
        }
        std::string body = r.kind == zlg::kKindText ? Shown(r.data, convert) : Hex(r.data, 64);
        std::printf("%u\t%u\t%s\t%s\n", r.offset, r.kind, r.stamp.c_str(), body.c_str());
        return true;
    };
    int rc = zlg::ReadFile(path.c_str(), visit, &header, &message);
    if (showHeader && !headerShown && (rc == zlg::kReadOk || rc == zlg::kReadCutShort))
        PrintHeader(path.c_str(), header, convert);
    std::fflush(stdout);
    if (!message.empty())
        std::fprintf(stderr, "zlgdump: %s%s\n", rc == zlg::kReadOk ? "" : "error: ", message.c_str());
    else if (rc != zlg::kReadOk)
        std::fprintf(stderr, "zlgdump: error: %s: %s\n", path.c_str(), zlg::ReadResultText(rc));
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{std::string("Prints every record of ZLG log files, one line each: offset, kind, stamp, text "
                             "(tab-separated). ") +
                 kEscapes};
    std::vector<std::string> files;
    bool showHeader = false;
    bool raw = false;
    app.add_option("files", files, "ZLG files to print")->required()->check(CLI::ExistingFile);
    app.add_flag("--header", showHeader, "also print the header fields and kinds");
    app.add_flag("--raw", raw, "print texts as stored (GBK) instead of UTF-8");
    CLI11_PARSE(app, argc, argv);
    int worst = 0;
    for (const std::string& f : files) {
        int rc = DumpFile(f, showHeader, !raw);
        if (rc > worst) worst = rc;
    }
    return worst;
}
