// The UDP feed end to end on 127.0.0.1: datagrams per second and loss from a sender sending as fast
// as it can, through a bare receive loop (the socket alone) and through the receive thread of a
// logged-in API instance to the event queue (decode, merge, subscription and day checks, line,
// queue), both in the same run; and the CPU an idle receive thread uses.
//
// Counters: sent, received (datagrams or lines), loss (fraction of datagrams not delivered),
// per second rates from the receiver's first to its last delivery; cpu_ms_per_s for the idle run.
// The whole road to OnRtnDepthMarketData runs an API object logged in at the simulated front, with
// every worker thread; its idle run gives the CPU of such an instance with no traffic at all.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/udp_road.h"
#include "mdapi/data/md_data_mgr.h"
#include "mdapi/md_api_impl.h"
#include "mdapi/mgr/md_api_mgr.h"
#include "mdapi/threads/md_udp_host.h"
#include "udp/compact_encoder.h"
#include "udp/udp_recv_thread.h"
#include "support/platform/net.h"
#include "udp/udp_socket.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDay = "20240102";
constexpr int kDatagrams = 100000;
constexpr int kInstruments = 50;

int OkInit(int, MdStatusCallback) { return 0; }
int Ok() { return 0; }
int OkConn(int) { return 0; }
int Stopped(int) { return 1; }
const char* NoIPv6() { return ""; }
const SMdTransportOps kOps = {OkInit, Ok, OkConn, OkConn, OkConn, Stopped, NoIPv6};
CThreadBase* NoWorkers(int, CMdApiMgr*) { return nullptr; }

// Sends kDatagrams datagrams to port as fast as the socket takes them; returns how many went out.
int Blast(uint16_t port) {
    static const std::vector<std::vector<char>> datagrams = udproad::RoadDatagrams(kDay, kInstruments);
    CUdpSocket tx;
    if (!tx.Create()) return 0;
    int sent = 0;
    for (int i = 0; i < kDatagrams; ++i) {
        const std::vector<char>& d = datagrams[static_cast<size_t>(i % kInstruments)];
        if (tx.SendTo(d.data(), static_cast<int>(d.size()), port, "127.0.0.1") > 0) ++sent;
    }
    return sent;
}

void Report(benchmark::State& state, int sent, uint64_t received, Clock::time_point first,
            Clock::time_point last) {
    const double seconds = std::chrono::duration<double>(last - first).count();
    state.SetIterationTime(seconds > 0 ? seconds : 1e-9);
    state.counters["sent"] = sent;
    state.counters["received"] = static_cast<double>(received);
    state.counters["loss"] = sent > 0 ? 1.0 - static_cast<double>(received) / sent : 0;
    state.counters["per_s"] = seconds > 0 ? static_cast<double>(received) / seconds : 0;
}

// The socket alone: a blocking socket with the same receive buffer, a readability wait of 100 ms
// and one recvfrom per datagram, nothing done with the bytes.
void BM_BareRecvfromLoop(benchmark::State& state) {
    for (auto _ : state) {
        plat::SocketHandle rx = plat::SocketCreateUdp();
        uint32_t lo = 0;
        plat::SockAddrV4 local{0, 0};
        if (rx == plat::kInvalidSocket || !plat::ParseIPv4("127.0.0.1", &lo) ||
            !plat::SocketSetReceiveBuffer(rx, kUdpSocketRecvBuf) ||
            !plat::SocketBind(rx, plat::SockAddrV4{lo, 0}) || !plat::SocketLocalName(rx, &local)) {
            state.SkipWithError("bare socket not bound");
            return;
        }
        std::atomic<int> sent{-1};
        std::thread sender([&] { sent = Blast(local.port); });
        std::vector<char> buf(kUdpReceiveBuffer);
        uint64_t received = 0;
        Clock::time_point first{}, last{};
        Clock::time_point quietSince = Clock::now();
        // Until the sender is done and 200 ms passed without a datagram.
        while (sent.load() < 0 || Clock::now() - quietSince < std::chrono::milliseconds(200)) {
            if (plat::SocketWait(rx, false, 100) > 0 &&
                plat::SocketReceiveFrom(rx, buf.data(), buf.size(), nullptr, nullptr) > 0) {
                last = Clock::now();
                if (received++ == 0) first = last;
                quietSince = last;
            } else if (sent.load() < 0) {
                quietSince = Clock::now();
            }
        }
        sender.join();
        plat::SocketClose(rx);
        Report(state, sent.load(), received, first, last);
    }
}

// A logged-in instance subscribed to every instrument, its receive thread, and a consumer that
// takes the lines off the event queue as the event thread would.
struct Instance {
    CMdApiImpl* impl = nullptr;
    CRefPtr<CMdDataMgr> dm;
    std::unique_ptr<CMdRecvUdpThread> thread;

    bool Up() {
        CMdApiMgr* mgr = CMdApiMgr::GetInstance();
        mgr->SetTransportOps(&kOps);
        mgr->SetWorkerFactory(NoWorkers);
        impl = mgr->CreateInstance("/tmp", false, false);
        if (impl == nullptr) return false;
        impl->GetDataMgr(dm);
        for (int s : {kMdStateStarted, kMdStateFrontSelected, kMdStateLoggedIn}) dm->SetState(s);
        dm->SetTradingDayAndLoginTime(kDay, "09:00:00");
        for (int i = 0; i < kInstruments; ++i) {
            ZorvantaAPI::CMdSpecificInstrumentField rec;
            std::memset(&rec, 0, sizeof rec);
            std::snprintf(rec.InstrumentID, sizeof rec.InstrumentID, "cu%04d", i);
            dm->GetMdSubscribedTable()->Add(&rec);
        }
        char front[] = "udp://0.0.0.0:0";
        impl->RegisterFront(front);
        thread = std::make_unique<CMdRecvUdpThread>(MdNewUdpHost(impl));
        if (!thread->Start()) return false;
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (thread->BoundPort() == 0 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return thread->BoundPort() != 0;
    }
    ~Instance() {
        thread.reset();
        dm.Release();
        if (impl != nullptr) impl->Release();
    }
};

void BM_ReceiveThreadToEventQueue(benchmark::State& state) {
    for (auto _ : state) {
        Instance in;
        if (!in.Up()) {
            state.SkipWithError("instance or receive thread not up");
            return;
        }
        CMdMsgQueue* q = CMdApiMgr::GetInstance()->GetQueue(kRtnQueue);
        std::atomic<int> sent{-1};
        std::thread sender([&] { sent = Blast(in.thread->BoundPort()); });
        SZVFMsgField msg;
        uint64_t received = 0;
        Clock::time_point first{}, last{};
        Clock::time_point quietSince = Clock::now();
        while (sent.load() < 0 || Clock::now() - quietSince < std::chrono::milliseconds(200)) {
            if (q->Pop(&msg, 100)) {
                last = Clock::now();
                if (received++ == 0) first = last;
                quietSince = last;
            } else if (sent.load() < 0) {
                quietSince = Clock::now();
            }
        }
        sender.join();
        Report(state, sent.load(), received, first, last);
        state.counters["oversize"] = static_cast<double>(in.thread->GetStats().oversize);
    }
}

// Process CPU per second over a 3 s idle window, once `setup` (an object with Up()) is running.
template <class Setup>
void MeasureIdleCpu(benchmark::State& state, const char* notUp) {
    for (auto _ : state) {
        Setup setup;
        if (!setup.Up()) {
            state.SkipWithError(notUp);
            return;
        }
        const std::clock_t c0 = std::clock();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double cpuMs = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(wall);
        state.counters["cpu_ms_per_s"] = cpuMs / wall;
    }
}

// CPU of the whole process while its only busy thread is an idle receive thread.
void BM_IdleReceiveThreadCpu(benchmark::State& state) {
    MeasureIdleCpu<Instance>(state, "instance or receive thread not up");
}

// ---- the whole road: an API object at the simulated front -----------------------------------

template <class Pred>
bool Await(Pred pred) {
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void BM_SenderToOnRtnDepthMarketData(benchmark::State& state) {
    for (auto _ : state) {
        udproad::SRoad road;
        if (!road.Up()) {
            state.SkipWithError("API object not logged in at the simulated front");
            return;
        }
        const std::vector<std::vector<char>> datagrams = udproad::RoadDatagrams(road.spi.day, kDatagrams);
        CUdpSocket tx;
        tx.Create();
        // The receiver binds on its own thread: a first datagram until it is delivered.
        if (!Await([&] {
                tx.SendTo(datagrams[0].data(), static_cast<int>(datagrams[0].size()), road.port, "127.0.0.1");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return road.spi.depth > 0;
            })) {
            state.SkipWithError("UDP receiver not delivering");
            return;
        }
        const uint64_t before = road.spi.depth;
        int sent = 0;
        for (int i = 1; i < kDatagrams; ++i)
            if (tx.SendTo(datagrams[i].data(), static_cast<int>(datagrams[i].size()), road.port,
                          "127.0.0.1") > 0)
                ++sent;
        // Until 300 ms passed without a callback.
        uint64_t seen = road.spi.depth;
        auto quietSince = Clock::now();
        while (Clock::now() - quietSince < std::chrono::milliseconds(300)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const uint64_t now = road.spi.depth;
            if (now != seen) {
                seen = now;
                quietSince = Clock::now();
            }
        }
        const uint64_t received = road.spi.depth - before;
        const Clock::time_point first{Clock::duration(road.spi.first.load())};
        const Clock::time_point last{Clock::duration(road.spi.last.load())};
        Report(state, sent, received, first, last);
    }
}

void BM_IdleInstanceWithUdpFrontCpu(benchmark::State& state) {
    MeasureIdleCpu<udproad::SRoad>(state, "API object not logged in at the simulated front");
}

BENCHMARK(BM_BareRecvfromLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveThreadToEventQueue)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleReceiveThreadCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SenderToOnRtnDepthMarketData)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleInstanceWithUdpFrontCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
