// The subscription bookkeeping around CMdDataMgr::ReconcileInstrSets and
// CMdDataMgr::NotifyInstrSetResult: the kinds of a reconciliation, the mapping
// of the subscription message types to their group and kind, and the result
// notification to given callback objects.
//
// Each group has four sets: requested (the caller asked to subscribe), answer
// (the rows of the answer being processed), subscribed (what the front holds
// for this instance) and result (what to report for the answer). A
// reconciliation and a notification of one group exclude each other through
// the group's set lock (CMdDataMgr::SetGroupLock, recursive).
//
// Thread-safety: see each function.
#pragma once

#include <cstdint>
#include <cstring>

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/msg/msg_field.h"

// Kinds of CMdDataMgr::ReconcileInstrSets. The market-data groups subscribe with 0
// and unsubscribe with 1; the for-quote groups with 2 and 3. Any other kind only
// empties the result set.
constexpr int kInstrSetSubMd = 0;
constexpr int kInstrSetUnSubMd = 1;
constexpr int kInstrSetSubQuote = 2;
constexpr int kInstrSetUnSubQuote = 3;

// The group and kind of a subscription message type (54591 .. 54598); false for
// any other type.
bool InstrSetTargetOf(int32_t msgType, EMdSetGroup* group, int* kind);

// The subscribe and unsubscribe message types of a group.
int32_t SubscribeTypeOf(EMdSetGroup group);
int32_t UnsubscribeTypeOf(EMdSetGroup group);

// The tag of the result that CMdDataMgr::KeepInstrSetResult kept for a
// subscription message (0: none). It travels in the first bytes of the
// message's Record, which subscription messages do not use otherwise.
inline uint32_t InstrResultTagOf(const SZVFMsgField* m) {
    uint32_t tag;
    std::memcpy(&tag, m->Record, sizeof(tag));
    return tag;
}
inline void SetInstrResultTag(SZVFMsgField* m, uint32_t tag) { std::memcpy(m->Record, &tag, sizeof(tag)); }

// The result notification of CMdDataMgr::NotifyInstrSetResult with the callback
// objects given (either may be null: no callback is made; the market-data
// group still writes its trace lines). Takes what it reports under the group's
// set lock and runs the callbacks on the calling thread (the reply thread) after
// leaving it, so a callback that blocks holds up no request, subscribe call or
// UDP record, and may call them itself.
//
// A message with a result tag reports the rows kept under that tag and nothing
// else (the kept result is taken, whatever the outcome; none kept, as after a
// disconnect: an empty result); the group's result set is not touched, so the
// requests in flight each get their own result. A message without a tag reports
// the group's result set as it stands, by the rules below.
//  - message->RspInfo.ErrorCode != 0 (the request failed): one callback with a
//    null record and that reply information; the result set is emptied (no tag).
//  - no row was fetched (IsContinued 0) and Text, the head answer, is garbled (not
//    "Y", or "Y" without a row count; the reply thread reports an "N" itself): one
//    callback with a null record and {1, "操作失败"}; the result set is emptied (no tag).
//  - no row was fetched for a subscribe message without a tag: the result set
//    is emptied (a subscribe answer without rows lists nothing, reconciled or not).
//  - an empty result set: one callback with a null record and {1, "操作失败"}.
//  - else one callback per result row in insertion order with {0, "正确"},
//    is-last on the last row.
// The callback is the subscribe or the unsubscribe one by the message's type; a
// type of another group makes no callback.
void NotifyInstrSetResultTo(CMdDataMgr* dm, EMdSetGroup group, const SZVFMsgField* message,
                            ZorvantaAPI::CMdEventSpi* spi, ZorvantaAPI::CMdExtEventSpi* extSpi);
