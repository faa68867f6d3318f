// Front selection of the data manager: starting and ending the front-discovery layer and
// choosing a front for the next login. The fronts that the name servers list and the registered
// fronts are probed in that order on the probe connection (511 minus the pool id), about a
// second each at most; the first that answers is taken. A front that did not answer a login is
// passed over once: the next walk starts behind it (docs/connection.md, "Front selection").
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
#include "mdapi/section_guard.h"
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

bool Stopped(const std::uint32_t* stopFlag) {
    return stopFlag != nullptr && __atomic_load_n(stopFlag, __ATOMIC_ACQUIRE) != 0;
}

// The retry pause; true when the connection thread was stopped meanwhile.
bool PauseOrStop(const std::uint32_t* stopFlag) {
    if (CThreadBase* self = CThreadBase::Current()) return self->SleepMsOrStop(kRetryPauseMs);
    SleepMs(kRetryPauseMs);
    return Stopped(stopFlag);
}

bool SameHost(const char* host, int32_t port, const SZVFNsHostField& h) {
    return port == h.Port && std::strncmp(host, h.Host, sizeof(h.Host)) == 0;
}

}  // namespace

int CMdDataMgr::HandOverNameServers() {
    SZVFNsProxyField proxy;
    SZVFNsHostListField hosts;
    std::memset(&proxy, 0, sizeof(proxy));
    std::memset(&hosts, 0, sizeof(hosts));
    int registered = 0;
    {
        CTableLock hold(m_NameServers.Mutex());
        registered = m_NameServers.GetCount();
        if (registered == 0) return kJapiNoServer;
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
    m_NsHandedOver.store(registered, std::memory_order_release);
    m_DiscoveryEvent.Signal();
    if (rc == 0) {
        g_APILog.WriteLog(3, "JAPI_InitInstance sucess");
    } else {
        g_APILog.WriteLog(0, "JAPI_InitInstance fail");
    }
    return rc;
}

int CMdDataMgr::InitNameService() {
    if (GetState() != kMdStateCreated) return 0;
    if (CountLocked(&m_NameServers) == 0) return 0;
    return HandOverNameServers();
}

void CMdDataMgr::NoteFrontUnanswered() {
    CSectionGuard hold(m_Locks[kLockCurrentFront]);
    std::memset(&m_Unanswered, 0, sizeof(m_Unanswered));
    SafeCopy(m_Unanswered.Host, m_CurrentFront.Host, sizeof(m_Unanswered.Host) - 1);
    m_Unanswered.Port = m_CurrentFront.Port;
    m_UnansweredSet = true;
}

bool CMdDataMgr::TakeUnanswered(SZVFNsHostField* out) {
    CSectionGuard hold(m_Locks[kLockCurrentFront]);
    if (!m_UnansweredSet) return false;
    *out = m_Unanswered;
    m_UnansweredSet = false;
    return true;
}

int CMdDataMgr::AskNameServers(SZVFSwitchListField* list) {
    // Name servers registered after the layer got its list are handed over now, so they take
    // effect at this selection.
    if (CountLocked(&m_NameServers) != m_NsHandedOver.load(std::memory_order_acquire))
        (void)HandOverNameServers();
    std::memset(list, 0, sizeof(*list));
    list->QCT = FirstQct(&m_NameServers);
    CMdUserInfoField user;
    GetUserInfo(&user);
    user.UserId[sizeof(user.UserId) - 1] = '\0';
    const int rc =
        JAPI_GetSwitchListOf(GetSerial(), user.UserId, kSwitchListKind, list, kSwitchListTimeoutMs, 1, 0, 0);
    m_DiscoveryEvent.Signal();
    if (rc == 0 && list->Count >= 1) {
        g_APILog.WriteLog(3, "JAPI_GetSwitchList sucess");
        const int n =
            list->Count < SZVFNsHostListField::kMaxHosts ? list->Count : SZVFNsHostListField::kMaxHosts;
        for (int i = 0; i < n; ++i) list->Hosts[i].Host[sizeof(list->Hosts[i].Host) - 1] = '\0';
        return n;
    }
    char text[256];
    std::memset(text, 0, sizeof(text));
    JAPI_GetErrorDescribe(rc, text, 255);
    text[255] = '\0';
    g_APILog.WriteLog(0, "JAPI_GetSwitchList ErrorDescribe:%s", text);
    return 0;
}

bool CMdDataMgr::ProbeFronts(const SZVFNsHostField* listed, int nListed, std::uint32_t* stopFlag) {
    SZVFNsHostField unanswered;
    const bool skip = TakeUnanswered(&unanswered);
    const int probe = 511 - GetPoolId();
    if (MdStartConnect(probe) != 0) return false;
    bool chosen = false;
    {
        // Held for the whole walk: a registration on another thread waits.
        CTableLock hold(m_Fronts.Mutex());
        const int n = nListed + m_Fronts.GetCount();
        int start = 0;
        for (int i = 0; skip && i < n; ++i) {
            const bool same =
                i < nListed ? SameHost(listed[i].Host, listed[i].Port, unanswered)
                            : SameHost(m_Fronts[i - nListed]->Host, m_Fronts[i - nListed]->Port, unanswered);
            if (same) {
                start = i + 1;
                break;
            }
        }
        for (int i = 0; i < n && !chosen && !Stopped(stopFlag); ++i) {
            const int at = (start + i) % n;
            // Back at the front that did not answer: the retry pause first, so that a front that
            // accepts and then drops every login is not tried in a tight loop.
            if (start > 0 && at == start - 1 && PauseOrStop(stopFlag)) break;
            if (at < nListed) {
                if (MdTestServer(probe, listed[at].Host, listed[at].Port, kFrontProxyNone, "", 0, "", "",
                                 kProbeTimeoutMs, stopFlag) == 0) {
                    SetCurrentFrontHost(listed[at].Host, listed[at].Port);
                    chosen = true;
                }
                continue;
            }
            const SZVFFrontAddressField* f = m_Fronts[at - nListed];
            if (MdTestServer(probe, f->Host, f->Port, static_cast<uint16_t>(f->ProxyType), f->ProxyHost,
                             f->ProxyPort, f->ProxyUser, f->ProxyPassword, kProbeTimeoutMs, stopFlag) == 0) {
                SetCurrentFront(f);
                chosen = true;
            }
        }
    }
    MdStopConnect(probe);
    return chosen;
}

void CMdDataMgr::SelectFront(std::uint32_t* stopFlag) {
    const bool haveNs = CountLocked(&m_NameServers) > 0;
    SZVFSwitchListField list;
    std::memset(&list, 0, sizeof(list));
    const int listed = haveNs ? AskNameServers(&list) : 0;
    const bool haveFronts = CountLocked(&m_Fronts) > 0;
    const bool chosen = (listed > 0 || haveFronts) && ProbeFronts(list.Hosts, listed, stopFlag);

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
    if (Stopped(stopFlag)) return;

    // On the connection thread the pause ends at once when the thread is stopped, and then no
    // retry is queued: the threads stop with the last instance.
    if (PauseOrStop(stopFlag)) return;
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
