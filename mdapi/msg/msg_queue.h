// The message queues of the API core: the queue type over SZVFMsgField, the numbers under which
// CMdApiMgr::GetQueue hands them out, and the waits of their producers and consumers.
//
// Thread-safety: CEventRingQueue is safe for any number of producers and consumers.
#pragma once

#include "mdapi/msg/msg_field.h"
#include "support/queue/event_ring_queue.h"

using CMdMsgQueue = CEventRingQueue<SZVFMsgField>;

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
