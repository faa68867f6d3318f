// A minimal program built against the installed library alone: it creates an API object,
// registers the front named on the command line, starts it and waits for OnFrontConnected,
// logs in there, subscribes after the login reply and prints the first depth records.
// Exit code: 0 when the expected records arrived (or when no front was given), 1 otherwise.
#include <zvmdapi/mdapi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

using namespace ZorvantaAPI;

namespace {

class Printer : public CMdEventSpi {
  public:
    explicit Printer(CMdApi* api) : api_(api) {}

    void OnFrontConnected() override {
        CMdLoginRequestField login{};
        std::snprintf(login.BrokerId, sizeof login.BrokerId, "%s", "9999");
        std::snprintf(login.UserId, sizeof login.UserId, "%s", "demo");
        std::snprintf(login.Password, sizeof login.Password, "%s", "demo");
        api_->ReqUserLogin(&login, 1);
    }
    void OnRspUserLogin(CMdLoginReplyField*, CMdReplyInfoField* info, int, bool) override {
        if (info == nullptr || info->ErrorCode != 0) return;
        char id[] = "cu2609";
        char* ids[] = {id};
        api_->SubscribeMarketData(ids, 1);
    }
    void OnRtnDepthMarketData(SZVFMarketDataField*) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++records_;
        cv_.notify_all();
    }
    bool WaitRecords(int count, int seconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(seconds), [&] { return records_ >= count; });
    }

  private:
    CMdApi* api_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int records_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::printf("version %s\n", CMdApi::GetApiVersion());
    CMdApi* api = CMdApi::CreateMdApi("", false, false);
    if (api == nullptr) return 1;
    Printer printer(api);
    api->RegisterSpi(&printer);
    int rc = 0;
    if (argc > 1) {
        api->RegisterFront(argv[1]);
        api->Init();
        rc = printer.WaitRecords(3, 30) ? 0 : 1;
        std::printf(rc == 0 ? "received depth records\n" : "no depth records\n");
    }
    api->Release();
    return rc;
}
