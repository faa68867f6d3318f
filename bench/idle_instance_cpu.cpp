// Idle CPU of one logged-in API instance, with and without a "udp" front: the simulated front
// (feed off) serves one instance that registers its fronts, calls Init, logs in from
// OnFrontConnected and waits for the reply; then the process sits idle while its CPU time
// (getrusage) and context switches are measured, and the library's threads are listed by name
// with their own CPU time and wake-ups (/proc/self/task), so a thread that wakes without need
// shows at once. Both runs (TCP only, then TCP + "udp://127.0.0.1:0") are made in one process,
// one after the other.
//
// Usage: bench_idle_instance_cpu [seconds per run]   (default 5)
// A plain program, not a Google Benchmark: the quantity is what the process does while nothing
// happens, over one fixed window.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "zvmdapi/mdapi.h"
#include "tools/simfront/sim_front.h"

namespace {

struct SThread {
    std::string name;
    double cpuMs = 0;  // time on a CPU (schedstat)
    long wakeups = 0;  // voluntary context switches
};

std::string ReadFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return {};
    std::string text;
    char buf[2048];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

std::map<int, SThread> Threads() {
    std::map<int, SThread> out;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string dir = e.path().string();
        SThread t;
        t.name = ReadFile(dir + "/comm");
        while (!t.name.empty() && t.name.back() == '\n') t.name.pop_back();
        t.cpuMs = std::strtoull(ReadFile(dir + "/schedstat").c_str(), nullptr, 10) / 1e6;
        const std::string status = ReadFile(dir + "/status");
        const std::size_t p = status.find("\nvoluntary_ctxt_switches:");
        if (p != std::string::npos) t.wakeups = std::strtol(status.c_str() + p + 25, nullptr, 10);
        out[std::atoi(e.path().filename().c_str())] = t;
    }
    return out;
}

class CLoginSpi : public ZorvantaAPI::CMdEventSpi {
  public:
    ZorvantaAPI::CMdApi* api = nullptr;
    void OnFrontConnected() override {
        CMdLoginRequestField login{};
        std::strcpy(login.BrokerId, "9999");
        std::strcpy(login.UserId, "u1");
        std::strcpy(login.Password, "p1");
        api->ReqUserLogin(&login, 1);
    }
    void OnRspUserLogin(CMdLoginReplyField*, CMdReplyInfoField* info, int, bool) override {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            ok_ = info != nullptr && info->ErrorCode == 0;
            answered_ = true;
        }
        cv_.notify_all();
    }
    bool WaitLogin() {
        std::unique_lock<std::mutex> hold(mutex_);
        cv_.wait_for(hold, std::chrono::seconds(20), [&] { return answered_; });
        return answered_ && ok_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool answered_ = false;  // mutex_
    bool ok_ = false;        // mutex_
};

double Ms(const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; }

// One run; false when the instance could not log in.
bool Run(int seconds, bool udp) {
    simfront::SimFront front;  // feed off: nothing is pushed
    if (!front.Start()) return false;
    const auto flow = std::filesystem::temp_directory_path() /
                      ("zv_bench_idle_instance_" + std::to_string(getpid()) + (udp ? "_udp" : "_tcp"));
    std::filesystem::create_directories(flow);
    CLoginSpi spi;
    ZorvantaAPI::CMdApi* api = ZorvantaAPI::CMdApi::CreateMdApi(flow.string().c_str());
    if (api == nullptr) return false;
    spi.api = api;
    std::string tcp = "tcp://127.0.0.1:" + std::to_string(front.Port());
    std::string udpFront = "udp://127.0.0.1:0";
    api->RegisterSpi(&spi);
    api->RegisterFront(tcp.data());
    if (udp) api->RegisterFront(udpFront.data());
    api->Init();
    const bool ok = spi.WaitLogin();
    if (ok) {
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the login's follow-up settles
        const auto before = Threads();
        rusage r0{}, r1{};
        getrusage(RUSAGE_SELF, &r0);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        getrusage(RUSAGE_SELF, &r1);
        const auto after = Threads();
        const double cpu = Ms(r1.ru_utime) - Ms(r0.ru_utime) + Ms(r1.ru_stime) - Ms(r0.ru_stime);
        std::printf("%s: %.2f s idle, process cpu %.2f ms (%.3f ms/s), context switches %ld voluntary, %ld "
                    "involuntary\n",
                    udp ? "tcp + udp front" : "tcp front only", wall, cpu, cpu / wall,
                    r1.ru_nvcsw - r0.ru_nvcsw, r1.ru_nivcsw - r0.ru_nivcsw);
        for (const auto& [tid, a] : after) {
            const auto b = before.find(tid);
            const double dc = a.cpuMs - (b != before.end() ? b->second.cpuMs : 0);
            const long dw = a.wakeups - (b != before.end() ? b->second.wakeups : 0);
            // The library's threads always (an idle one shows 0), others only when they woke.
            if (a.name.rfind("CMd", 0) == 0 || dw > 0 || dc > 0.05) std::printf("    %-16s cpu %6.2f ms, %4ld wake-ups\n", a.name.c_str(), dc, dw);
        }
    }
    const auto released = std::chrono::steady_clock::now();
    api->Release();
    std::printf("    Release took %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - released).count());
    front.Stop();
    std::error_code error;
    std::filesystem::remove_all(flow, error);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    for (bool udp : {false, true}) {
        if (!Run(seconds, udp)) {
            std::fprintf(stderr, "login failed\n");
            return 1;
        }
    }
    return 0;
}
