// Workers' holds on instances and the mark of library threads.
#include "mdapi/mgr/md_instance_ref.h"

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"

namespace {

// Per thread: how many marks and holds it has. A thread with either is a library thread.
thread_local int t_marks = 0;
thread_local int t_holds = 0;

}  // namespace

CMdInstanceRef& CMdInstanceRef::operator=(CMdInstanceRef&& other) noexcept {
    if (this != &other) {
        Reset();
        impl_ = other.impl_;
        other.impl_ = nullptr;
    }
    return *this;
}

void CMdInstanceRef::Adopt(CMdApiImpl* impl) {
    Reset();
    impl_ = impl;
    if (impl_ != nullptr) ++t_holds;
}

void CMdInstanceRef::Reset() {
    CMdApiImpl* impl = impl_;
    if (impl == nullptr) return;
    impl_ = nullptr;
    --t_holds;
    // The instance was released from a library thread while held: the last hold deletes it.
    if (impl->LeaveUse()) delete impl;
}

CMdLibraryThreadMark::CMdLibraryThreadMark() { ++t_marks; }
CMdLibraryThreadMark::~CMdLibraryThreadMark() { --t_marks; }

bool MdIsLibraryThread() { return t_marks > 0 || t_holds > 0; }

bool MdAcquireWithDataMgr(CMdApiMgr* mgr, uint32_t serial, CMdInstanceRef* ref, CRefPtr<CMdDataMgr>* dataMgr) {
    if (!mgr->AcquireBySerial(serial, ref)) return false;
    CRefPtr<CMdDataMgr> dm;
    (*ref)->GetDataMgr(dm);
    dataMgr->Assign(dm);
    return dataMgr->IsValid();
}
