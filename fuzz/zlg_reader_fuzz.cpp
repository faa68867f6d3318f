// Fuzz target of the ZLG reader: the whole input is a log file (scrambled header, then records).
// It is written to a temporary file, since the reader works on paths, and read three ways: every
// record, only the first (the visitor stops the walk), only the texts. The header decoder runs on
// the first 560 bytes directly as well.
//
// Properties checked: the result is one of the ReadResults; records come in file order, each
// inside the file and the header's dataEnd, with at most 10,218 data bytes; a stopped walk gives
// the first record of the full walk.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "support/log/zlg_reader.h"
#include "support/platform/platform.h"

namespace {

const std::string& TempPath() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::atexit([] { std::remove(TempPath().c_str()); });
        return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/zv-fuzz-zlg-" +
               std::to_string(plat::ProcessId()) + ".zlg";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= zlg::kHeaderSize) {
        zlg::Header h{};
        if (zlg::UnscrambleHeader(data, &h)) {
            const int fault = zlg::CheckHeader(h, size);
            ZV_FUZZ_CHECK(fault >= zlg::kHeaderOk && fault <= zlg::kHeaderBadDataEnd);
            ZV_FUZZ_CHECK(zlg::HeaderFaultText(fault) != nullptr);
        }
    }

    const std::string& path = TempPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written) return 0;

    std::vector<zlg::Record> records;
    zlg::Header header{};
    std::string message;
    const int result = zlg::ReadAll(path.c_str(), &records, &header, &message);
    ZV_FUZZ_CHECK(result >= zlg::kReadOk && result <= zlg::kReadBadRecord);
    ZV_FUZZ_CHECK(zlg::ReadResultText(result) != nullptr);
    uint64_t next = zlg::kHeaderSize;
    for (const zlg::Record& r : records) {
        ZV_FUZZ_CHECK(r.offset == next);
        ZV_FUZZ_CHECK(r.data.size() <= zlg::kMaxDataSize && r.stamp.size() <= zlg::kStampSize);
        next = r.offset + zlg::kRecordOverhead + r.data.size();
        ZV_FUZZ_CHECK(next <= size && next <= header.dataEnd);
    }

    int seen = 0;
    zlg::Record first;
    zlg::ReadFile(
        path.c_str(),
        [&](const zlg::Record& r) {
            first = r;
            ++seen;
            return false;
        },
        nullptr, nullptr);
    ZV_FUZZ_CHECK(seen <= 1);
    if (!records.empty()) {
        ZV_FUZZ_CHECK(seen == 1 && first.offset == records[0].offset && first.data == records[0].data);
    }

    std::vector<std::string> texts;
    ZV_FUZZ_CHECK(zlg::ReadTexts(path.c_str(), &texts) == result);
    ZV_FUZZ_CHECK(texts.size() <= records.size());
    if (!texts.empty()) {
        std::string utf8;
        zlg::GbkToUtf8(texts[0], &utf8);
    }
    return 0;
}
