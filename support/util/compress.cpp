// LZO1X wrappers over liblzo2.
#include "support/util/compress.h"

#include <lzo/lzo1x.h>

#include <cstring>

#include "support/sync/std_mutex.h"

namespace {

// lzo_init only checks that the library matches its header; its answer never
// changes, so it runs once rather than per datagram.
bool LzoReady() {
    static const bool ready = (lzo_init() == LZO_E_OK);
    return ready;
}

// LZO1X-1 work memory, shared by all CompressBuffer calls.
CStdMutex g_compressLock;
alignas(16) unsigned char g_compressWork[LZO1X_1_MEM_COMPRESS] ZV_GUARDED_BY(g_compressLock);

}  // namespace

bool DecompressBuffer(unsigned char* dst, size_t* dstLen, const unsigned char* src, int srcLen) {
    if (!LzoReady()) return false;
    if (dst == nullptr || dstLen == nullptr || src == nullptr) return false;
    const size_t capacity = *dstLen;
    std::memset(dst, 0, capacity);
    if (srcLen <= 0) {
        *dstLen = 0;
        return false;
    }
    lzo_uint produced = capacity;
    const int rc = lzo1x_decompress_safe(src, static_cast<lzo_uint>(srcLen), dst, &produced, nullptr);
    *dstLen = produced;
    return rc == LZO_E_OK;
}

bool CompressBuffer(unsigned char* dst, size_t* dstLen, const unsigned char* src, int srcLen) {
    if (!LzoReady()) return false;
    if (dst == nullptr || dstLen == nullptr || src == nullptr || srcLen < 0) return false;
    std::memset(dst, 0, static_cast<size_t>(srcLen));
    lzo_uint outLen = 0;
    int rc;
    {
        CStdMutexHold hold(g_compressLock);
        rc = lzo1x_1_compress(src, static_cast<lzo_uint>(srcLen), dst, &outLen, g_compressWork);
    }
    *dstLen = outLen;
    return rc == LZO_E_OK;
}
