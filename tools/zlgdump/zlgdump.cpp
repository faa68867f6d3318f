// zlgdump: prints every record of ZLG log files in order, one line each:
// offset, kind, stamp and text (GBK converted to UTF-8; data records in hex).
// Says clearly on standard error when a file is not a ZLG file or is cut
// short; the exit code is the worst read result (0: every file read whole).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "support/log/zlg_reader.h"

namespace {

std::string Hex(const std::string& data, size_t maxBytes) {
    static const char kDigits[] = "0123456789abcdef";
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

std::string Shown(const std::string& gbk, bool convert) {
    if (!convert) return gbk;
    std::string utf8;
    zlg::GbkToUtf8(gbk, &utf8);
    return utf8;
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
    CLI::App app{"Prints every record of ZLG log files: offset, kind, stamp, text."};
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
