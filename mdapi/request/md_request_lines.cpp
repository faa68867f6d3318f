// Request lines of the login, logout and subscription calls, and the checks of caller texts.
#include "mdapi/request/md_request_lines.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "mdapi/protocol/line_protocol.h"
#include "support/util/safe_string.h"

bool NoChar(const char* text, char ch) {
    if (text == nullptr) return true;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p >= 0x80) {
            // Lead byte of a double-byte character: its second byte is not a character of its own.
            if (p[1] == 0) break;
            ++p;
            continue;
        }
        if (CharDiffers(static_cast<char>(*p), ch) == false) return false;
    }
    return true;
}

bool CharDiffers(char a, char b) { return a != b; }

bool IsTerminatedField(const char* field, size_t size) {
    return field != nullptr && std::memchr(field, 0, size) != nullptr;
}

namespace {

// A field that is terminated within its size and holds no '|'.
// The lines are split at the byte '|' (CSList, the server), whatever character it belongs to,
// so the checks refuse the byte anywhere: NoChar, and a plain byte search for the second bytes
// of double-byte characters that NoChar skips.
bool NoByte(const char* text, char ch) { return NoChar(text, ch) && std::strchr(text, ch) == nullptr; }

template <size_t N>
bool CleanField(const char (&field)[N]) {
    return IsTerminatedField(field, N) && NoByte(field, '|');
}

}  // namespace

bool CheckLoginRequestChars(const CMdLoginRequestField* rec) {
    if (rec == nullptr) return false;
    return CleanField(rec->Text1) && CleanField(rec->BrokerId) && CleanField(rec->UserId) &&
           CleanField(rec->Password) && CleanField(rec->ProductName) && CleanField(rec->Text2) &&
           CleanField(rec->Text3) && CleanField(rec->MacAddress) && CleanField(rec->Text4) &&
           CleanField(rec->IpAddress) && CleanField(rec->LoginText);
}

bool CheckLogoutChars(const CMdLogoutField* rec) {
    if (rec == nullptr) return false;
    return CleanField(rec->BrokerId) && CleanField(rec->UserId);
}

bool CheckInstrumentIdChars(const char* id) {
    if (id == nullptr || *id == 0) return false;
    return NoByte(id, '|') && NoByte(id, ',') && NoByte(id, ';');
}

void BuildProductText(const CMdLoginRequestField* rec, char* out, int size) {
    if (rec->ProductName[0] != 0) {
        char name[sizeof(rec->ProductName)];
        SafeCopy(name, rec->ProductName, sizeof(name) - 1);
        SafeSnprintf(out, size < 33 ? size : 33, "other#%s", name);
    } else {
        SafeSnprintf(out, size, "other#ZVF");
    }
}

int BuildLoginLine(const CMdLoginRequestField* rec, int requestId, const char* productText, char* out,
                   int size) {
    const int n = std::snprintf(out, static_cast<size_t>(size),
                                "R|%s|%d|6011|%s|%s|%s|%s|%s||1|||%d.%d.%d.%d|||||||||||||3||||%s|",
                                rec->MacAddress, requestId, rec->BrokerId, productText, rec->UserId,
                                rec->Password, rec->IpAddress, 2, 4, 60627, 0, rec->LoginText);
    if (n < 0 || n >= size || n > kMdMaxSendLine) {
        if (size > 0) out[0] = 0;
        return -1;
    }
    return n;
}

int BuildLogoutLine(const CMdLogoutField* rec, int requestId, const char* productText, const char* password,
                    char* out, int size) {
    const int n = std::snprintf(out, static_cast<size_t>(size), "R||%d|6061|%s|%s|%s|%s|", requestId,
                                rec->BrokerId, productText, rec->UserId, password);
    if (n < 0 || n >= size || n > kMdMaxSendLine) {
        if (size > 0) out[0] = 0;
        return -1;
    }
    return n;
}

int SubscribeHeaderLength(int count, const char* credential) {
    char digits[16];
    const int d = std::snprintf(digits, sizeof(digits), "%d", count);
    return 3 + d + 6 + static_cast<int>(std::strlen(credential)) + 1;  // "R||" n "|5459|" cred "|"
}

int SubscribeItemLength(const SMdSubscribeKind& kind, const SMdLineItem& item) {
    const size_t code = item.MarketCode != nullptr ? std::strlen(item.MarketCode) : 0;
    return static_cast<int>(code + std::strlen(kind.Separator) + std::strlen(item.InstrumentId) + 3);
}

int StartSubscribeLine(int count, const char* credential, char* text) {
    return SafeSnprintf(text, kMdMaxSendLine + 1, "R||%d|%d|%s|", count, static_cast<int>(mdproto::kFuncSubscribe),
                        credential);
}

int AppendSubscribeItem(const SMdSubscribeKind& kind, const SMdLineItem& item, char* text, int len) {
    // The caller checked that the item fits (SubscribeItemLength), so plain appends are bounded.
    char* p = text + len;
    for (const char* s :
         {item.MarketCode != nullptr ? item.MarketCode : "", kind.Separator, item.InstrumentId, ";#;"}) {
        const size_t n = std::strlen(s);
        std::memcpy(p, s, n);
        p += n;
    }
    *p = 0;
    return static_cast<int>(p - text);
}

int FinishSubscribeLine(const SMdSubscribeKind& kind, bool last, char* text, int len) {
    if (len < 0 || len > kMdMaxSendLine) return -1;
    const int n = SafeSnprintf(text + len, kMdMaxSendLine + 1 - len, "|%d|0|0|1|%d|0|", kind.TailCode, last ? 1 : 0);
    return n < 0 ? -1 : len + n;
}
