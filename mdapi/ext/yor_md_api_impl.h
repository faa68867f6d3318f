// CYorMdApiImpl: the extension object of one API instance (CZVYorMdApi, handed out by
// CMdApi::LoadExtMdApi). Its four subscription calls take instruments with their exchange ids and
// queue request lines (function 5459) that carry each instrument's market code from the
// instance's exchange table; the reply thread hands their answers to CMdExtEventSpi. The
// e-mail login is accepted and does nothing.
//
// Ownership: made by MdNewExtApi for its owner, which keeps and deletes it (MdDeleteExtApi); it
// holds one counted reference to the owner's data manager for its life.
// Thread-safety: the calls run on the caller's threads, any number at once; they touch the
// instance only through the data manager's locked operations, the tables' mutexes and the queue.
#pragma once

#include "zvmdapi/mdapi.h"
#include "mdapi/request/md_request_lines.h"
#include "support/queue/ref_ptr.h"

class CMdApiImpl;
class CMdDataMgr;
struct SMdInstanceInfoField;
struct SZVFMsgField;

class CYorMdApiImpl final : public ZorvantaAPI::CZVYorMdApi {
  public:
    explicit CYorMdApiImpl(CMdApiImpl* owner);
    ~CYorMdApiImpl();
    CYorMdApiImpl(const CYorMdApiImpl&) = delete;
    CYorMdApiImpl& operator=(const CYorMdApiImpl&) = delete;

    // Slots 0..3. -1: a null array or entry, a negative count or an instrument id that is empty or
    // holds '|', ',' or ';' (each with a level-1 line), or the instance is not logged in (state 4);
    // nothing is recorded or queued then. 0: every line was queued. 1: a line found no free slot
    // within 3,000 ms (the lines after it are not built). The subscribe calls first record each
    // instrument in their requested set.
    int SubscribeMarketDataEx(ZorvantaAPI::CZVSpecificInstrumentField* records[], int count) override;
    int UnSubscribeMarketDataEx(ZorvantaAPI::CZVSpecificInstrumentField* records[], int count) override;
    int SubscribeForQuoteRspEx(ZorvantaAPI::CZVSpecificInstrumentField* records[], int count) override;
    int UnSubscribeForQuoteRspEx(ZorvantaAPI::CZVSpecificInstrumentField* records[], int count) override;
    // Slot 4: always -1; nothing is queued or changed (a null record is not read).
    int ReqZVEMailLogin(CMdEMailLoginField* login, int requestId) override;

    // The e-mail login message that ReqZVEMailLogin prepares and drops (type 60112), for tests.
    void BuildEMailLoginMsg(const CMdEMailLoginField* login, int requestId, SZVFMsgField* msg) const;
    CMdApiImpl* GetOwner() const { return m_Owner; }

  private:
    int SubscribeEx(const SMdSubscribeKind& kind, bool subscribe, bool forQuote,
                    ZorvantaAPI::CZVSpecificInstrumentField* records[], int count, const char* callName);

    CMdApiImpl* const m_Owner;
    CRefPtr<CMdDataMgr> m_DataMgr;       // set by the constructor, then only read
    SMdInstanceInfoField* const m_Info;  // the owner's block; Serial only is read
};
