// One API instance logged in at a front and subscribed to cu2609, for the benchmarks: a callback
// base that records the login steps, and the open sequence every road benchmark runs.
//
// Thread-safety: the callbacks run on the library's threads; Wait and Day on any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "zvmdapi/mdapi.h"

namespace bench {

class CLoginSpi : public ZorvantaAPI::CMdEventSpi {
  public:
    void OnFrontConnected() override { Signal(connected); }
    void OnRspUserLogin(CMdLoginReplyField* reply, CMdReplyInfoField* info, int, bool) override {
        if (reply != nullptr && info != nullptr && info->ErrorCode == 0) {
            std::lock_guard<std::mutex> hold(mutex_);
            day_ = reply->TradingDay;
            loginOk = true;
        }
        Signal(loggedIn);
    }
    void OnRspSubMarketData(ZorvantaAPI::CMdSpecificInstrumentField*, CMdReplyInfoField*, int,
                            bool last) override {
        if (last) Signal(subscribed);
    }
    // Waits until flag is set (at most limit); true when it is.
    bool Wait(std::atomic<bool>& flag, std::chrono::seconds limit = std::chrono::seconds(15)) {
        std::unique_lock<std::mutex> hold(mutex_);
        return cv_.wait_for(hold, limit, [&] { return flag.load(); });
    }
    void Signal(std::atomic<bool>& flag) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            flag = true;
        }
        cv_.notify_all();
    }
    // The trading day of the login answer.
    std::string Day() {
        std::lock_guard<std::mutex> hold(mutex_);
        return day_;
    }
    std::atomic<bool> connected{false}, loggedIn{false}, loginOk{false}, subscribed{false};

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string day_;  // mutex_
};

// Creates an instance with its flow files in flowDir, connects it to the front at hostPort
// ("HOST:PORT"), logs in and subscribes cu2609. Null on failure (the instance is released then).
inline ZorvantaAPI::CMdApi* OpenSubscribed(const std::string& flowDir, const std::string& hostPort,
                                           CLoginSpi* spi) {
    ZorvantaAPI::CMdApi* api = ZorvantaAPI::CMdApi::CreateMdApi(flowDir.c_str());
    if (api == nullptr) return nullptr;
    std::string address = "tcp://" + hostPort;
    api->RegisterSpi(spi);
    api->RegisterFront(address.data());
    api->Init();
    bool ok = spi->Wait(spi->connected);
    CMdLoginRequestField login{};
    std::strcpy(login.BrokerId, "9999");
    std::strcpy(login.UserId, "u1");
    std::strcpy(login.Password, "p1");
    ok = ok && api->ReqUserLogin(&login, 1) == 0 && spi->Wait(spi->loggedIn) && spi->loginOk;
    char* cu = const_cast<char*>("cu2609");
    ok = ok && api->SubscribeMarketData(&cu, 1) == 0 && spi->Wait(spi->subscribed);
    if (!ok) {
        api->Release();
        return nullptr;
    }
    return api;
}

// The same at 127.0.0.1:port.
inline ZorvantaAPI::CMdApi* OpenSubscribed(const std::string& flowDir, int port, CLoginSpi* spi) {
    return OpenSubscribed(flowDir, "127.0.0.1:" + std::to_string(port), spi);
}

}  // namespace bench
