// CMdUdpHost; see md_udp_host.h.
#include "mdapi/threads/md_udp_host.h"

#include <cstring>
#include <new>

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "mdapi/msg/msg_queue.h"

CMdUdpHost::CMdUdpHost(CMdApiImpl* owner) : owner_(owner) {
    if (owner_ != nullptr) owner_->GetDataMgr(dataMgr_);
}

CMdUdpHost::~CMdUdpHost() { dataMgr_.Release(); }

uint16_t CMdUdpHost::UdpPort() {
    return dataMgr_.IsValid() ? static_cast<uint16_t>(dataMgr_->GetUdpSetting().Port & 0xFFFFu) : 0;
}

bool CMdUdpHost::LoggedIn() {
    return owner_ != nullptr && dataMgr_.IsValid() && dataMgr_->GetState() == kMdStateLoggedIn;
}

void CMdUdpHost::TradingDay(char (&day)[9]) {
    day[0] = '\0';
    if (dataMgr_.IsValid()) dataMgr_->GetTradingDay(day);
}

bool CMdUdpHost::Subscribed(const char* instrumentId) {
    if (!dataMgr_.IsValid() || instrumentId == nullptr) return false;
    CSpecificInstrTable* subscribed = dataMgr_->GetMdSubscribedTable();
    if (subscribed == nullptr) return false;
    ZorvantaAPI::CMdSpecificInstrumentField key;
    std::memset(&key, 0, sizeof key);
    std::strncpy(key.InstrumentID, instrumentId, sizeof key.InstrumentID - 1);
    return subscribed->Find(&key) != nullptr;
}

uint64_t CMdUdpHost::SubscribedRemovals() {
    if (!dataMgr_.IsValid()) return 0;
    const CSpecificInstrTable* subscribed = dataMgr_->GetMdSubscribedTable();
    return subscribed != nullptr ? subscribed->Removals() : 0;
}

uint64_t CMdUdpHost::SubscribedChanges() {
    if (!dataMgr_.IsValid()) return 0;
    const CSpecificInstrTable* subscribed = dataMgr_->GetMdSubscribedTable();
    return subscribed != nullptr ? subscribed->Changes() : 0;
}

uint32_t CMdUdpHost::Serial() { return owner_ != nullptr ? owner_->GetSerial() : 0; }

bool CMdUdpHost::EventQueueAlive() { return CMdApiMgr::GetInstance()->GetQueue(kRtnQueue) != nullptr; }

int CMdUdpHost::PushEvents(const SZVFMsgField* msgs, const size_t* bytes, int n, int waitMs) {
    CMdMsgQueue* q = CMdApiMgr::GetInstance()->GetQueue(kRtnQueue);
    return q != nullptr ? q->PushPrefixMany(msgs, bytes, n, waitMs) : 0;
}

std::unique_ptr<IUdpFeedHost> MdNewUdpHost(CMdApiImpl* owner) {
    return std::unique_ptr<IUdpFeedHost>(new (std::nothrow) CMdUdpHost(owner));
}
