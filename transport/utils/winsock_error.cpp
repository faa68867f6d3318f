// WinsockErrorText: the table of Windows Sockets error descriptions.
#include "transport/utils/winsock_error.h"

#include <charconv>
#include <cstring>

namespace {

// Turns a socket error number into a short text by a linear search of a constant table. One
// function hands out the bare description; the other joins number, colon and description in a
// local buffer and copies as much as fits to the caller. A code without a row is recognised by a
// null description, which differs from the empty string stored for 997. Only constant data is
// shared, so the two functions can be called in any order.
struct Entry {
    int code;
    const char* description;
};

// Every description ends with a full stop and one blank; 997 is the code and the colon alone.
constexpr Entry kTable[] = {
    {6, "Specified event object handle is invalid. "},
    {8, "Insufficient memory available. "},
    {87, "One or more parameters are invalid. "},
    {995, "Overlapped operation aborted. "},
    {996, "Overlapped I/O event object not in signaled state. "},
    {997, ""},
    {10004, "Interrupted function call. "},
    {10013, "Permission denied. "},
    {10014, "Bad address. "},
    {10022, "Invalid argument. "},
    {10024, "Too many open files. "},
    {10035, "Resource temporarily unavailable. "},
    {10036, "Operation now in progress. "},
    {10037, "Operation already in progress. "},
    {10038, "Socket operation on nonsocket. "},
    {10039, "Destination address required. "},
    {10040, "Message too long. "},
    {10041, "Protocol wrong type for socket. "},
    {10042, "Bad protocol option. "},
    {10043, "Protocol not supported. "},
    {10044, "Socket type not supported. "},
    {10045, "Operation not supported. "},
    {10046, "Protocol family not supported. "},
    {10047, "Address family not supported by protocol family. "},
    {10048, "Address already in use. "},
    {10049, "Cannot assign requested address. "},
    {10050, "Network is down. "},
    {10051, "Network is unreachable. "},
    {10052, "Network dropped connection on reset. "},
    {10053, "Software caused connection abort. "},
    {10054, "Connection reset by peer. "},
    {10055, "No buffer space available. "},
    {10056, "Socket is already connected. "},
    {10057, "Socket is not connected. "},
    {10058, "Cannot send after socket shutdown. "},
    {10060, "Connection timed out. "},
    {10061, "Connection refused. "},
    {10064, "Host is down. "},
    {10065, "No route to host. "},
    {10067, "Too many processes. "},
    {10091, "Network subsystem is unavailable. "},
    {10092, "Winsock.dll version out of range. "},
    {10093, "Successful WSAStartup not yet performed. "},
    {10101, "Graceful shutdown in progress. "},
    {10107, "System call failure. "},
    {10109, "Class type not found. "},
    {11001, "Host not found. "},
    {11002, "Nonauthoritative host not found. "},
    {11003, "This is a nonrecoverable error. "},
    {11004, "Valid name, no data record of requested type. "},
};

}  // namespace

// The result points to a string literal: it stays valid for the life of the process and must not
// be freed.
const char* WinsockErrorDescription(int code) {
    for (const Entry& e : kTable)
        if (e.code == code) return e.description;
    return nullptr;
}

int WinsockErrorText(int code, char* out, std::size_t size) {
    const char* description = WinsockErrorDescription(code);
    char text[128];
    char* p = text;
    // Only codes without a row get the prefix, so the longer opening meets just the 20-character
    // fallback text: 6 + 11 + 1 + 20 = 38 characters at most.
    if (description == nullptr) {
        std::memcpy(p, "errno=", 6);
        p += 6;
    }
    // The bound leaves 16 bytes after the prefix and 22 without it, both enough for an int.
    // to_chars adds no terminator; its ptr is the position after the last digit, where the colon
    // goes.
    p = std::to_chars(p, text + 16 + 6, code).ptr;  // at most 11 characters for an int
    *p++ = ':';
    const char* tail = description != nullptr ? description : "No error description";
    const std::size_t tailLen = std::strlen(tail);
    std::memcpy(p, tail, tailLen);  // the longest description is 52 characters: fits
    p += tailLen;
    const std::size_t len = static_cast<std::size_t>(p - text);
    if (out != nullptr && size != 0) {
        // One byte is kept for the terminator. With code 10061 and size 8, n is 7 and out becomes
        // "10061:C", while the return value is still 26; a result of size or more therefore tells
        // the caller that the text was cut.
        const std::size_t n = len < size - 1 ? len : size - 1;
        std::memcpy(out, text, n);
        out[n] = '\0';
    }
    return static_cast<int>(len);
}
