// CMdClient: mdcli's callback object. It logs in whenever a front is connected (so a reconnect
// logs in again), subscribes after every successful login, writes each depth record as a CSV
// line on standard output and every status and reply on standard error, and tells the main
// thread when the wanted number of records was written or the login was refused for good.
//
// Thread-safety: the callbacks run on the library's threads; output is serialised by one
// mutex; the counters are atomic.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "zvmdapi/mdapi.h"
#include "csv_row.h"

struct SMdClientOptions {
    std::string broker;
    std::string user;
    std::string password;  // wiped by the client's destructor
    std::string product;
    std::vector<std::string> instruments;
    std::vector<std::string> forQuotes;  // for-quote subscriptions (records go to stderr)
    long long count = 0;                 // stop after this many depth records; 0 never
    bool quiet = false;                  // no status lines
};

class CMdClient final : public ZorvantaAPI::CMdEventSpi {
  public:
    // done: called once (on a library thread) when the client is finished: the count was
    // reached or the login was refused. Must not block.
    CMdClient(SMdClientOptions options, std::function<void(int exitCode)> done);
    ~CMdClient();
    void SetApi(ZorvantaAPI::CMdApi* api) { api_ = api; }
    long long Records() const { return records_.load(); }

    void OnFrontConnected() override;
    void OnFrontDisconnected(int reason) override;
    void OnRspUserLogin(CMdLoginReplyField* reply, CMdReplyInfoField* info, int requestId,
                        bool isLast) override;
    void OnRspUserLogout(CMdLogoutField* logout, CMdReplyInfoField* info, int requestId,
                         bool isLast) override;
    void OnRspError(CMdReplyInfoField* info, int requestId, bool isLast) override;
    void OnRspSubMarketData(ZorvantaAPI::CMdSpecificInstrumentField* instrument, CMdReplyInfoField* info,
                            int requestId, bool isLast) override;
    void OnRspSubForQuoteRsp(ZorvantaAPI::CMdSpecificInstrumentField* instrument, CMdReplyInfoField* info,
                             int requestId, bool isLast) override;
    void OnRtnDepthMarketData(SZVFMarketDataField* data) override;
    void OnRtnQuoteData(SZVFQuoteDataField* data) override;

  private:
    // One status line "mdcli: <text>" on standard error (texts already UTF-8).
    void Status(const std::string& text);
    std::string Info(const CMdReplyInfoField* info);
    void Finish(int exitCode);
    static std::vector<char*> Ids(std::vector<std::string>& ids);

    SMdClientOptions options_;
    std::function<void(int)> done_;
    ZorvantaAPI::CMdApi* api_ = nullptr;  // set before Init
    std::mutex outMutex_;                 // guards writer_, line_ and both output streams
    CCsvWriter writer_;
    std::string line_;
    std::atomic<long long> records_{0};
    std::atomic<int> requestId_{0};
    std::atomic<bool> finished_{false};
};
