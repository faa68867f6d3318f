// Reader of ZLG log files.
#include "support/log/zlg_reader.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "support/platform/platform.h"

namespace zlg {
namespace {

// Reads of a faulty header before the file is judged (see ReadFile).
constexpr int kHeaderReads = 5;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

void Say(std::string* message, const std::string& text) {
    if (message != nullptr) *message = text;
}

}  // namespace

const char* ReadResultText(int result) {
    switch (result) {
        case kReadOk:
            return "ok";
        case kReadNoFile:
            return "cannot open the file";
        case kReadNotZlg:
            return "not a ZLG file";
        case kReadCutShort:
            return "file cut short";
        case kReadBadRecord:
            return "corrupt record";
        default:
            return "unknown result";
    }
}

int ReadFile(const char* path, const std::function<bool(const Record&)>& visit, Header* header,
             std::string* message) {
    Say(message, "");
    plat::FileInfo info{};
    if (path == nullptr || !plat::FileStat(path, &info) || !info.exists || !info.isRegular) {
        Say(message, std::string(path != nullptr ? path : "(null)") + ": no such regular file");
        return kReadNoFile;
    }
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path, "rb"));
    if (!f) {
        Say(message, std::string(path) + ": cannot be opened");
        return kReadNoFile;
    }
    // The writer rewrites the header in place after each record it appends. A read that overlaps
    // such a rewrite may see a mix of the old and the new header (a buffered read is not atomic
    // against a write), so a faulty header is read again a few times before the file is judged:
    // a file that is really not a ZLG file fails every read alike. The size is taken after the
    // header, which is written after its records, so a live file does not look cut short.
    uint8_t raw[kHeaderSize];
    Header h;
    uint64_t fileSize = 0;
    bool cut = false;
    int fault = kHeaderOk;
    for (int attempt = 0; attempt < kHeaderReads; ++attempt) {
        // Opened anew: the stream would otherwise hand back the bytes it buffered the first time.
        if (attempt > 0) f.reset(std::fopen(path, "rb"));
        if (!f) {
            Say(message, std::string(path) + ": cannot be opened");
            return kReadNoFile;
        }
        if (std::fread(raw, 1, sizeof(raw), f.get()) != sizeof(raw)) {
            fault = kHeaderShort;
            continue;
        }
        if (!UnscrambleHeader(raw, &h)) {
            fault = kHeaderBadVersion;
            continue;
        }
        if (header != nullptr) *header = h;
        if (plat::FileStat(path, &info) && info.exists) fileSize = info.size;
        // A file shorter than its dataEnd was cut; every other fault means the
        // header cannot be trusted at all.
        cut = h.dataEnd > fileSize;
        fault = CheckHeader(h, cut ? h.dataEnd : fileSize);
        if (fault == kHeaderOk) break;
    }
    if (fault != kHeaderOk) {
        Say(message, std::string(path) + ": not a ZLG file: " + HeaderFaultText(fault));
        return kReadNotZlg;
    }
    const uint64_t end = cut ? fileSize : h.dataEnd;
    uint64_t off = kHeaderSize;
    uint32_t count = 0;
    uint8_t buf[kMaxRecordSize];
    Record rec;
    while (off < end) {
        if (end - off < 2) break;  // a cut inside the length field
        if (std::fseek(f.get(), static_cast<long>(off), SEEK_SET) != 0 || std::fread(buf, 1, 2, f.get()) != 2)
            break;
        size_t len = GetU16(buf);
        if (len < kLengthExcess + 1 || len + 2 > kMaxRecordSize) {
            Say(message, std::string(path) + ": record at offset " + std::to_string(off) +
                             " has an impossible length " + std::to_string(len));
            return kReadBadRecord;
        }
        if (off + 2 + len > end) {
            if (cut) break;
            Say(message, std::string(path) + ": record at offset " + std::to_string(off) +
                             " runs past the data end (corrupt record) " + std::to_string(h.dataEnd));
            return kReadBadRecord;
        }
        if (std::fread(buf + 2, 1, len, f.get()) != len) break;
        XorScramble(buf + kRecOffKind, len, h.key);
        rec.offset = static_cast<uint32_t>(off);
        rec.kind = GetU16(buf + kRecOffKind);
        rec.stamp.assign(reinterpret_cast<const char*>(buf + kRecOffStamp),
                         strnlen(reinterpret_cast<const char*>(buf + kRecOffStamp), kStampSize));
        rec.data.assign(reinterpret_cast<const char*>(buf + kRecOffData), len - kLengthExcess);
        ++count;
        off += 2 + len;
        if (visit && !visit(rec)) return kReadOk;
    }
    if (cut || off < end) {
        Say(message, std::string(path) + ": file cut short: the header says data ends at " +
                         std::to_string(h.dataEnd) + ", the file has " + std::to_string(fileSize) +
                         " bytes; " + std::to_string(count) + " records read");
        return kReadCutShort;
    }
    if (count != h.recordCount)
        Say(message, "note: " + std::to_string(count) + " records found, the header counts " +
                         std::to_string(h.recordCount));
    return kReadOk;
}

int ReadAll(const char* path, std::vector<Record>* records, Header* header, std::string* message) {
    if (records == nullptr) return kReadNoFile;
    records->clear();
    return ReadFile(
        path,
        [records](const Record& r) {
            records->push_back(r);
            return true;
        },
        header, message);
}

int ReadTexts(const char* path, std::vector<std::string>* texts) {
    if (texts == nullptr) return kReadNoFile;
    texts->clear();
    return ReadFile(
        path,
        [texts](const Record& r) {
            if (r.kind == kKindText) texts->push_back(r.data);
            return true;
        },
        nullptr, nullptr);
}

}  // namespace zlg
