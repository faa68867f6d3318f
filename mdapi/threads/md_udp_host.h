// CMdUdpHost: the API instance as the UDP receive thread sees it (udp/udp_feed_host.h). It reads
// the instance's data manager (the UDP setting, the login state, the trading day, the market-data
// subscribed set and its count of removals) through its locked getters and puts lines on the
// instance manager's event queue.
//
// Ownership: holds a reference to the owner's data manager until it is deleted; the owner itself
// is not owned and must outlive it (the instance deletes its UDP thread, and with it this host,
// before it goes). A null owner gives a host that is never logged in.
// Thread-safety: used by the UDP receive thread alone; the data manager and the queue lock themselves.
#pragma once

#include <memory>

#include "support/queue/ref_ptr.h"
#include "udp/udp_feed_host.h"

class CMdApiImpl;
class CMdDataMgr;

class CMdUdpHost final : public IUdpFeedHost {
  public:
    explicit CMdUdpHost(CMdApiImpl* owner);
    ~CMdUdpHost() override;

    uint16_t UdpPort() override;
    bool LoggedIn() override;
    void TradingDay(char (&day)[9]) override;
    bool Subscribed(const char* instrumentId) override;
    uint64_t SubscribedRemovals() override;
    uint64_t SubscribedChanges() override;
    uint32_t Serial() override;
    bool EventQueueAlive() override;
    int PushEvents(const SZVFMsgField* msgs, const size_t* bytes, int n, int waitMs) override;

  private:
    CMdApiImpl* const owner_;      // not owned
    CRefPtr<CMdDataMgr> dataMgr_;  // shared with the instance
};

// A host for owner's UDP receive thread (null only when memory runs out).
std::unique_ptr<IUdpFeedHost> MdNewUdpHost(CMdApiImpl* owner);
