// CMdUdpHost; see md_udp_host.h.
#include "mdapi/threads/md_udp_host.h"

#include <cstring>
#include <new>

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "mdapi/msg/msg_queue.h"

CMdUdpHost::CMdUdpHost(CMdApiImpl* owner) : m_owner(owner) {
    if (m_owner != nullptr) m_owner->GetDataMgr(m_dataMgr);
}

CMdUdpHost::~CMdUdpHost() { m_dataMgr.Release(); }

uint16_t CMdUdpHost::UdpPort() {
    return m_dataMgr.IsValid() ? static_cast<uint16_t>(m_dataMgr->GetUdpSetting().Port & 0xFFFFu) : 0;
}

bool CMdUdpHost::LoggedIn() {
    return m_owner != nullptr && m_dataMgr.IsValid() && m_dataMgr->GetState() == kMdStateLoggedIn;
}

void CMdUdpHost::TradingDay(char (&day)[9]) {
    day[0] = '\0';
    if (m_dataMgr.IsValid()) m_dataMgr->GetTradingDay(day);
}

bool CMdUdpHost::Subscribed(const char* instrumentId) {
    if (!m_dataMgr.IsValid() || instrumentId == nullptr) return false;
    CSpecificInstrTable* subscribed = m_dataMgr->GetMdSubscribedTable();
    if (subscribed == nullptr) return false;
    ZorvantaAPI::CMdSpecificInstrumentField key;
    std::memset(&key, 0, sizeof key);
    std::strncpy(key.InstrumentID, instrumentId, sizeof key.InstrumentID - 1);
    return subscribed->Find(&key) != nullptr;
}

uint64_t CMdUdpHost::SubscribedRemovals() {
    if (!m_dataMgr.IsValid()) return 0;
    const CSpecificInstrTable* subscribed = m_dataMgr->GetMdSubscribedTable();
    return subscribed != nullptr ? subscribed->Removals() : 0;
}

uint32_t CMdUdpHost::Serial() { return m_owner != nullptr ? m_owner->GetSerial() : 0; }

bool CMdUdpHost::EventQueueAlive() { return CMdApiMgr::GetInstance()->GetQueue(kRtnQueue) != nullptr; }

bool CMdUdpHost::PushEvent(const SZVFMsgField& msg, int waitMs) {
    CMdMsgQueue* q = CMdApiMgr::GetInstance()->GetQueue(kRtnQueue);
    return MdPushLine(q, msg, waitMs);
}

std::unique_ptr<IUdpFeedHost> MdNewUdpHost(CMdApiImpl* owner) {
    return std::unique_ptr<IUdpFeedHost>(new (std::nothrow) CMdUdpHost(owner));
}
