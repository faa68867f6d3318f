// Front selection of the data manager: starting and ending the front-discovery layer and
// choosing a front for the next login, from the name servers or by probing the registered fronts
// on the probe connection (511 minus the pool id).
//
// Runs on: InitNameService the caller's thread inside Init; SelectFront the connection thread
// only; ExitNameService the thread releasing the last instance, after the worker threads
// stopped. SelectFront holds no instance: it takes a hold (AcquireBySerial) only around the
// caller's OnFrontConnected, so a Release never waits for a probe or for the retry pause.
#include <cstring>

#include "mdapi/binding/md_binding.h"
#include "mdapi/calllog/md_log.h"
#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "mdapi/msg/msg_field.h"
#include "mdapi/nameserver/japi.h"
#include "support/log/apilog.h"
#include "support/thread/sleep.h"
#include "support/thread/thread_base.h"
#include "support/util/safe_string.h"

namespace {

constexpr int kSwitchListKind = 8;
constexpr int kSwitchListTimeoutMs = 3000;
constexpr int kProbeTimeoutMs = 1001;
constexpr unsigned kRetryPauseMs = 500;
constexpr int kConnectPushWaitMs = 3000;
// ExitNameService waits at most this long for the discovery event.
constexpr unsigned kExitWaitMs = 3000;

int CountLocked(CNsAddressTable* t) {
    CTableLock hold(t->Mutex());
    return t->GetCount();
}

int CountLocked(CFrontAddressTable* t) {
    CTableLock hold(t->Mutex());
    return t->GetCount();
}

// QCT of the first registered name server (0 without one).
int32_t FirstQct(CNsAddressTable* t) {
    CTableLock hold(t->Mutex());
    return t->empty() ? 0 : t->front()->QCT;
}

}  // namespace

int CMdDataMgr::InitNameService() {
    if (GetState() != kMdStateCreated) return 0;
    SZVFNsProxyField proxy;
    SZVFNsHostListField hosts;
    std::memset(&proxy, 0, sizeof(proxy));
    std::memset(&hosts, 0, sizeof(hosts));
    {
        CTableLock hold(m_NameServers.Mutex());
        if (m_NameServers.empty()) return 0;
        proxy = m_NameServers.front()->Proxy;
        for (const SZVFNsAddressField* ns : m_NameServers) {
            if (hosts.Count >= static_cast<uint32_t>(SZVFNsHostListField::kMaxHosts)) break;
            hosts.Hosts[hosts.Count++] = ns->Servers.Hosts[0];
        }
    }
    CMdUserInfoField user;
    GetUserInfo(&user);
    // The list is this instance's own: its front selections ask only these name servers.
    const int rc = JAPI_InitInstanceOf(GetSerial(), proxy, hosts, user.NameServiceOption, 1);
    std::memset(&proxy, 0, sizeof(proxy));  // the proxy password does not linger on the stack
    m_DiscoveryEvent.Signal();
    if (rc == 0) {
        g_APILog.WriteLog(3, "JAPI_InitInstance sucess");
    } else {
        g_APILog.WriteLog(0, "JAPI_InitInstance fail");
    }
    return rc;
}

void CMdDataMgr::SelectFront() {
    bool chosen = false;
    const bool haveNs = CountLocked(&m_NameServers) > 0;
    if (haveNs) {
        SZVFSwitchListField list;
        std::memset(&list, 0, sizeof(list));
        list.QCT = FirstQct(&m_NameServers);
        CMdUserInfoField user;
        GetUserInfo(&user);
        user.UserId[sizeof(user.UserId) - 1] = '\0';
        const int rc =
            JAPI_GetSwitchListOf(GetSerial(), user.UserId, kSwitchListKind, &list, kSwitchListTimeoutMs, 1, 0, 0);
        m_DiscoveryEvent.Signal();
        if (rc == 0 && list.Count >= 1) {
            g_APILog.WriteLog(3, "JAPI_GetSwitchList sucess");
            list.Hosts[0].Host[sizeof(list.Hosts[0].Host) - 1] = '\0';
            SetCurrentFrontHost(list.Hosts[0].Host, list.Hosts[0].Port);
            chosen = true;
        } else {
            char text[256];
            std::memset(text, 0, sizeof(text));
            JAPI_GetErrorDescribe(rc, text, 255);
            text[255] = '\0';
            g_APILog.WriteLog(0, "JAPI_GetSwitchList ErrorDescribe:%s", text);
        }
    }

    const bool haveFronts = CountLocked(&m_Fronts) > 0;
    if (!chosen && haveFronts) {
        const int probe = 511 - GetPoolId();
        if (MdStartConnect(probe) == 0) {
            CTableLock hold(m_Fronts.Mutex());
            for (const SZVFFrontAddressField* f : m_Fronts) {
                if (MdTestServer(probe, f->Host, f->Port, static_cast<uint16_t>(f->ProxyType), f->ProxyHost,
                                 f->ProxyPort, f->ProxyUser, f->ProxyPassword, kProbeTimeoutMs) == 0) {
                    SetCurrentFront(f);
                    chosen = true;
                    break;
                }
            }
            MdStopConnect(probe);
        }
    }

    if (chosen) {
        // A selection that ends after a login (or a logout) must not undo it: the state rule
        // refuses the move, and the caller is then not told to log in again.
        if (!SetState(kMdStateFrontSelected)) return;
        CMdInstanceRef ref;
        if (CMdApiMgr::GetInstance()->AcquireBySerial(GetSerial(), &ref)) {
            if (ZorvantaAPI::CMdEventSpi* spi = ref->GetSpi()) spi->OnFrontConnected();
        }
        CMdLog::OnFrontConnected_Log();
        return;
    }
    if (!haveFronts && !haveNs) return;

    // On the connection thread the pause ends at once when the thread is stopped, and then no
    // retry is queued: the threads stop with the last instance.
    if (CThreadBase* self = CThreadBase::Current()) {
        if (self->SleepMsOrStop(kRetryPauseMs)) return;
    } else {
        SleepMs(kRetryPauseMs);
    }
    CMdMsgQueue* queue = CMdApiMgr::GetInstance()->GetQueue(kReqConnQueue);
    if (queue == nullptr) return;
    SZVFMsgField msg;
    ZeroMsg(&msg);
    msg.Serial = GetSerial();
    msg.MsgType = kMsgConnect;
    (void)queue->Push(&msg, kConnectPushWaitMs);
}

void CMdDataMgr::ExitNameService() {
    // The layer is process-wide: whichever instance is released last ends it when it was
    // started, also when that instance has no name servers of its own (the layer would keep the
    // name servers of instances that are gone).
    if (!JapiIsStarted()) return;
    if (CountLocked(&m_NameServers) > 0 && GetState() != kMdStateCreated) {
        // The wait is bounded: name servers registered after Init may never have signalled it.
        m_DiscoveryEvent.Lock();
        (void)m_DiscoveryEvent.TimedWait(kExitWaitMs);
        m_DiscoveryEvent.Unlock();
    }
    JAPI_ExitInstance();
}
