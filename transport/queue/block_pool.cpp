// CBlockPool: free list of QueBlock.
#include "transport/queue/block_pool.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

// The process pool; written only by Create/DestroyProcessPool (initialisation and clean-up), read
// by every Take and Give.
std::atomic<CBlockPool*> g_BlockPool{nullptr};

QueBlock* NextOf(const QueBlock* b) {
    QueBlock* next;
    std::memcpy(&next, b, sizeof next);
    return next;
}
void SetNext(QueBlock* b, QueBlock* next) { std::memcpy(static_cast<void*>(b), &next, sizeof next); }

}  // namespace

CBlockPool::CBlockPool() : m_free(nullptr), m_freeCount(0) {
    CPMUTEX guard(&m_lock);
    Grow();
}

CBlockPool::~CBlockPool() {
    CPMUTEX guard(&m_lock);
    while (m_free != nullptr) {
        QueBlock* next = NextOf(m_free);
        delete m_free;
        m_free = next;
    }
    m_freeCount = 0;
}

bool CBlockPool::Grow() {
    for (int i = 0; i < kGrowBy; ++i) {
        QueBlock* b = new (std::nothrow) QueBlock;
        if (b == nullptr) return m_free != nullptr;
        SetNext(b, m_free);
        m_free = b;
        ++m_freeCount;
    }
    return true;
}

void CBlockPool::CreateProcessPool() {
    if (g_BlockPool.load() != nullptr) return;
    g_BlockPool.store(new (std::nothrow) CBlockPool);
}

void CBlockPool::DestroyProcessPool() { delete g_BlockPool.exchange(nullptr); }

QueBlock* CBlockPool::Take() {
    CBlockPool* pool = g_BlockPool.load();
    QueBlock* b = nullptr;
    if (pool == nullptr) {
        b = new (std::nothrow) QueBlock;
    } else {
        CPMUTEX guard(&pool->m_lock);
        if (pool->m_free == nullptr) pool->Grow();
        b = pool->m_free;
        if (b != nullptr) {
            pool->m_free = NextOf(b);
            --pool->m_freeCount;
        }
    }
    if (b != nullptr) {
        b->readOffset = 0;
        b->length = 0;
    }
    return b;
}

void CBlockPool::Give(QueBlock* block) {
    if (block == nullptr) return;
    CBlockPool* pool = g_BlockPool.load();
    if (pool == nullptr) {
        delete block;
        return;
    }
    CPMUTEX guard(&pool->m_lock);
    SetNext(block, pool->m_free);
    pool->m_free = block;
    ++pool->m_freeCount;
}

int CBlockPool::FreeCount() {
    CBlockPool* pool = g_BlockPool.load();
    if (pool == nullptr) return 0;
    CPMUTEX guard(&pool->m_lock);
    return pool->m_freeCount;
}
