// The message queues of the API core: the queue type over SZVFMsgField, the numbers under which
// CMdApiMgr::GetQueue hands them out, and the waits of their producers and consumers.
//
// Thread-safety: CEventRingQueue is safe for any number of producers and consumers.
#pragma once

#include <cstddef>
#include <cstring>

#include "mdapi/msg/msg_field.h"
#include "support/queue/event_ring_queue.h"

using CMdMsgQueue = CEventRingQueue<SZVFMsgField>;

// Push of a line message (a pushed or rebuilt line for RtnQueue) that copies only what such a
// message carries: the fields before Text and Text up to its terminator. The rest of the
// queued element (the text's tail, Record, RspInfo) is unspecified: its consumer, the event
// thread, reads no more of it. The same waits and results as Push. textLength: the length of
// msg.Text when the caller knows it (its terminator is at that index).
inline bool MdPushLine(CMdMsgQueue* queue, const SZVFMsgField& msg, int waitMs, size_t textLength) {
    if (queue == nullptr) return false;
    const size_t text = (textLength < sizeof(msg.Text) ? textLength : sizeof(msg.Text) - 1) + 1;
    return queue->PushPrefix(&msg, offsetof(SZVFMsgField, Text) + text, waitMs);
}
inline bool MdPushLine(CMdMsgQueue* queue, const SZVFMsgField& msg, int waitMs) {
    return MdPushLine(queue, msg, waitMs, ::strnlen(msg.Text, sizeof(msg.Text) - 1));
}

// Numbers of CMdApiMgr::GetQueue.
constexpr int kReqConnQueue = 0;   // connect requests -> connection thread
constexpr int kReqTradeQueue = 1;  // request lines -> request thread
constexpr int kRspTradeQueue = 2;  // answered requests -> reply thread
constexpr int kRtnQueue = 5;       // pushed lines and link events -> event thread

// Waits in milliseconds.
constexpr int kMsgPushWaitMs = 3000;        // producers wait this long for a free slot
constexpr int kMsgLoginResultWaitMs = 100;  // the request thread's login results
constexpr int kMsgPopWaitMs = 100;          // a consumer that no stop wakes polls with this wait
// The worker threads block in Pop until a message or their stop, which wakes the queue
// (CEventRingQueue::Wake from OnStopRequested); this wait is only a safety net, so an idle worker
// wakes once a minute.
constexpr int kMsgPopBlockMs = 60000;
