// IUdpFeedHost: what the UDP receive thread needs from the API instance it serves, and nothing
// more: the port of the "udp" front, the login state, the trading day, the market-data subscribed
// set and its removals, the instance's serial and the event queue. The API core implements it
// (mdapi/threads/md_udp_host.h), so the UDP code depends on the API core only through this
// interface and the message record it carries.
//
// Thread-safety: the UDP receive thread calls every operation from its own thread while the API's
// other threads change the state behind it; an implementation takes whatever locks that needs.
// Ownership: the UDP receive thread owns its host and deletes it after the thread has ended.
#ifndef ZV_UDP_UDP_FEED_HOST_H
#define ZV_UDP_UDP_FEED_HOST_H

#include <cstddef>
#include <cstdint>

#include "mdapi/msg/msg_field.h"

class IUdpFeedHost {
  public:
    virtual ~IUdpFeedHost() = default;

    // The port of the last "udp" front registered (0: an ephemeral port).
    virtual uint16_t UdpPort() = 0;
    // True while the instance is logged in; datagrams are taken only then.
    virtual bool LoggedIn() = 0;
    // The login's trading day: 8 characters and a NUL ("" before a login).
    virtual void TradingDay(char (&day)[9]) = 0;
    // True when instrumentId (terminated) is in the instance's market-data subscribed set.
    virtual bool Subscribed(const char* instrumentId) = 0;
    // A count that grows whenever an instrument leaves the market-data subscribed set (an
    // unsubscription, a clearing of the set); read without a lock, once per run of datagrams.
    virtual uint64_t SubscribedRemovals() = 0;
    // A count that grows with every change of that set (an instrument added or removed, the set
    // cleared); read without a lock, once per run of datagrams.
    virtual uint64_t SubscribedChanges() = 0;
    // The instance's serial, stamped on every message.
    virtual uint32_t Serial() = 0;
    // False once the event queue is gone; the UDP receive thread then ends.
    virtual bool EventQueueAlive() = 0;
    // Copies the line messages msgs[0..n) (bytes[i] of msgs[i]: its fields before Text and Text
    // up to its terminator) onto the event queue in order, as many as there is room for, waiting
    // up to waitMs only when there is none. Returns how many went, always the first ones (0 when
    // it stayed full or the queue is gone).
    virtual int PushEvents(const SZVFMsgField* msgs, const size_t* bytes, int n, int waitMs) = 0;
};

#endif  // ZV_UDP_UDP_FEED_HOST_H
