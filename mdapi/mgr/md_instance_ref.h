// CMdInstanceRef: a worker thread's hold on one API instance while it handles one message of it.
//
// Workers obtain it from CMdApiMgr::AcquireBySerial / AcquireByPoolId. While any hold exists,
// Release of that instance waits before it frees the instance, its callback objects and its
// extension objects, so a worker can use GetSpi(), GetExtSpi(), GetDataMgr() and
// GetInstanceInfo() safely between acquiring and resetting the hold. Rules for workers:
//  - hold it only for the handling of one message, or of a run of messages of the instance
//    that are queued already (never across a queue wait or a retry sleep; the run ends when
//    IsReleasing() is set); check IsReleasing() in long loops and give up early when it is set;
//  - take the data manager (GetDataMgr) while holding it when it is needed afterwards.
// A worker thread also marks itself with CMdLibraryThreadMark at the top of its Run, so that a
// Release made from a callback is recognised (it cannot wait for its own thread).
//
// Thread-safety: a hold belongs to one thread; move-only.
#pragma once

#include <cstdint>

#include "support/queue/ref_ptr.h"

class CMdApiImpl;
class CMdApiMgr;
class CMdDataMgr;

class CMdInstanceRef {
  public:
    CMdInstanceRef() = default;
    ~CMdInstanceRef() { Reset(); }
    CMdInstanceRef(CMdInstanceRef&& other) noexcept : impl_(other.impl_) { other.impl_ = nullptr; }
    CMdInstanceRef& operator=(CMdInstanceRef&& other) noexcept;
    CMdInstanceRef(const CMdInstanceRef&) = delete;
    CMdInstanceRef& operator=(const CMdInstanceRef&) = delete;

    CMdApiImpl* Get() const { return impl_; }
    CMdApiImpl* operator->() const { return impl_; }
    explicit operator bool() const { return impl_ != nullptr; }

    // Gives the hold back. When the instance was released meanwhile from a library thread and
    // this was its last hold, the instance is deleted here.
    void Reset();

  private:
    friend class CMdApiMgr;
    // Takes over a hold the manager already entered on impl.
    void Adopt(CMdApiImpl* impl);

    CMdApiImpl* impl_ = nullptr;
};

// Marks the calling thread as a thread of the library for its lifetime (RAII). Nestable.
class CMdLibraryThreadMark {
  public:
    CMdLibraryThreadMark();
    ~CMdLibraryThreadMark();
    CMdLibraryThreadMark(const CMdLibraryThreadMark&) = delete;
    CMdLibraryThreadMark& operator=(const CMdLibraryThreadMark&) = delete;
};

// True on a thread that is marked, or that holds an instance (inside a callback).
bool MdIsLibraryThread();

// The first step of a worker's message: a hold on the instance with that serial (*ref) and its
// data manager (*dataMgr, kept by the worker while it handles the message). Returns false when
// the instance is gone (*dataMgr then unchanged) or has no data manager (*dataMgr then empty).
bool MdAcquireWithDataMgr(CMdApiMgr* mgr, uint32_t serial, CMdInstanceRef* ref, CRefPtr<CMdDataMgr>* dataMgr);
