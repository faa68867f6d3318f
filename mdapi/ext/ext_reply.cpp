// The reply of the extension calls: server refusals to the extension callbacks, everything else to
// the result notification of the extension families.
#include "mdapi/ext/ext_reply.h"

#include <cstring>

#include "mdapi/data/instr_sets.h"
#include "mdapi/msg/msg_field.h"
#include "mdapi/protocol/line_protocol.h"
#include "support/strings/slist.h"
#include "support/util/safe_string.h"
#include "support/util/text_parse.h"

// Sorts extension replies into refusals, which become one callback, and the rest, which go to the
// set notification of their family. The range test here admits a message and relies on the four
// type numbers being consecutive. The dispatcher then splits the text at '|' and reads the answer
// flag to choose the path. Its return value tells whether the message was handled, not whether the
// server accepted the request.
bool MdIsExtReplyType(int msgType) { return msgType >= kMsgSubMarketEx && msgType <= kMsgUnSubQuoteEx; }

bool MdDispatchExtReply(CMdDataMgr* dm, const SZVFMsgField* msg, ZorvantaAPI::CMdExtEventSpi* extSpi) {
    if (dm == nullptr || msg == nullptr || !MdIsExtReplyType(msg->MsgType)) return false;
    const EMdSetGroup group = msg->MsgType == kMsgSubMarketEx || msg->MsgType == kMsgUnSubMarketEx
                                  ? kSetGroupMdEx
                                  : kSetGroupQuoteEx;

    // The text field holds its terminator; a copy keeps a broken message from being read past it.
    char text[kMsgTextSize];
    std::memcpy(text, msg->Text, sizeof(text));
    text[sizeof(text) - 1] = '\0';
    CSList fields;
    fields.Split(text, '|');
    // Only the first message of an answer can be a refusal; a continued one goes to the
    // notification even if its flag field reads "N".
    if (msg->IsContinued == 0 &&
        std::strcmp(fields.GetAt(mdproto::kFieldAnswerFlag), mdproto::kAnswerNo) == 0) {
        CMdReplyInfoField info;
        std::memset(&info, 0, sizeof(info));
        info.ErrorCode = TextToInt(fields.GetAt(mdproto::kFieldErrorCode));
        SafeCopy(info.ErrorText, fields.GetAt(mdproto::kFieldErrorText), mdproto::kMaxErrorTextChars);
        // Without a callback object the refusal still counts as handled, and the notification
        // below is skipped.
        if (extSpi == nullptr) return true;
        switch (msg->MsgType) {
            case kMsgSubMarketEx:
                extSpi->OnRspSubMarketDataEx(nullptr, &info, msg->RequestId, true);
                break;
            case kMsgUnSubMarketEx:
                extSpi->OnRspUnSubMarketDataEx(nullptr, &info, msg->RequestId, true);
                break;
            case kMsgSubQuoteEx:
                extSpi->OnRspSubForQuoteRspEx(nullptr, &info, msg->RequestId, true);
                break;
            // The type check at the top leaves only kMsgUnSubQuoteEx for this branch.
            default:
                extSpi->OnRspUnSubForQuoteRspEx(nullptr, &info, msg->RequestId, true);
                break;
        }
        return true;
    }
    NotifyInstrSetResultTo(dm, group, msg, nullptr, extSpi);
    return true;
}
