// Idle CPU of one logged-in API instance: the simulated front (feed off) serves one instance that
// registers the front, calls Init, logs in from OnFrontConnected and waits for the login reply; then
// the process sits idle for a few seconds while its CPU time (getrusage) and context switches are
// measured, in total and per thread (/proc/self/task/*/stat, schedstat and status), so that a thread that
// wakes up without need shows by name.
//
// Usage: bench_idle_cpu [seconds]   (default 5)
// A plain program, not a Google Benchmark: the quantity is what the process does while nothing
// happens, over one fixed window.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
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

#include "mdapi/mdapi.h"
#include "tools/simfront/sim_front.h"

namespace {

using Clock = std::chrono::steady_clock;

struct SThreadSample {
    std::string name;
    double cpuMs = 0;      // user + system
    long voluntary = 0;    // voluntary context switches
    long involuntary = 0;  // involuntary context switches
};

// The whole text of a small /proc file ("" when it cannot be read).
std::string ReadFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return {};
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

long StatusField(const std::string& status, const char* key) {
    const std::size_t p = status.find(key);
    return p == std::string::npos ? 0 : std::strtol(status.c_str() + p + std::strlen(key), nullptr, 10);
}

// Every thread of the process, keyed by thread id.
std::map<int, SThreadSample> SampleThreads() {
    std::map<int, SThreadSample> out;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string id = e.path().filename().string();
        const std::string dir = e.path().string();
        const std::string stat = ReadFile(dir + "/stat");
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        SThreadSample s;
        s.name = stat.substr(open + 1, close - open - 1);
        // Fields after the name: 3 state ... 14 utime, 15 stime (numbered from 1 as in proc(5)).
        const char* p = stat.c_str() + close + 2;
        unsigned long long utime = 0, stime = 0;
        for (int field = 3; field <= 15 && *p != '\0'; ++field) {
            char* end = nullptr;
            const unsigned long long v = std::strtoull(p, &end, 10);
            if (field == 14) utime = v;
            if (field == 15) stime = v;
            p = end != nullptr && end != p ? end : std::strchr(p, ' ');
            if (p == nullptr) break;
            while (*p == ' ') ++p;
        }
        s.cpuMs = (utime + stime) * 1000.0 / tick;
        // schedstat's first field is the time on a CPU in nanoseconds: finer than the clock ticks.
        const std::string sched = ReadFile(dir + "/schedstat");
        if (!sched.empty()) s.cpuMs = std::strtoull(sched.c_str(), nullptr, 10) / 1e6;
        const std::string status = ReadFile(dir + "/status");
        s.voluntary = StatusField(status, "voluntary_ctxt_switches:");
        s.involuntary = StatusField(status, "nonvoluntary_ctxt_switches:");
        out[std::atoi(id.c_str())] = s;
    }
    return out;
}

class CIdleSpi : public ZorvantaAPI::CMdEventSpi {
  public:
    ZorvantaAPI::CMdApi* api = nullptr;
    void OnFrontConnected() override {
        CMdLoginRequestField login{};
        std::strcpy(login.BrokerId, "9999");
        std::strcpy(login.UserId, "u1");
        std::strcpy(login.Password, "p1");
        loginSent = api->ReqUserLogin(&login, 1) == 0;
    }
    void OnRspUserLogin(CMdLoginReplyField*, CMdReplyInfoField* info, int, bool) override {
        {
            std::lock_guard<std::mutex> hold(mutex);
            loginOk = info != nullptr && info->ErrorCode == 0;
            answered = true;
        }
        cv.notify_all();
    }
    bool WaitLogin() {
        std::unique_lock<std::mutex> hold(mutex);
        cv.wait_for(hold, std::chrono::seconds(20), [&] { return answered; });
        return answered && loginOk;
    }
    std::atomic<bool> loginSent{false};
    std::mutex mutex;
    std::condition_variable cv;
    bool answered = false;  // mutex
    bool loginOk = false;   // mutex
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    simfront::SimFront front;  // feed off: nothing is pushed
    if (!front.Start()) {
        std::fprintf(stderr, "simulated front: no port\n");
        return 1;
    }
    const auto flow = std::filesystem::temp_directory_path() / ("zv_bench_idle_" + std::to_string(getpid()));
    std::filesystem::create_directories(flow);
    CIdleSpi spi;
    ZorvantaAPI::CMdApi* api = ZorvantaAPI::CMdApi::CreateMdApi(flow.string().c_str());
    if (api == nullptr) {
        std::fprintf(stderr, "no API object\n");
        return 1;
    }
    spi.api = api;
    std::string address = "tcp://127.0.0.1:" + std::to_string(front.Port());
    api->RegisterSpi(&spi);
    api->RegisterFront(address.data());
    api->Init();
    const bool ok = spi.WaitLogin() && front.WaitForLogins(1, std::chrono::seconds(20));
    if (!ok) {
        std::fprintf(stderr, "login failed\n");
        api->Release();
        std::filesystem::remove_all(flow);
        return 1;
    }
    // Let the login's follow-up traffic settle before the window opens.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    rusage before{}, after{};
    const auto threadsBefore = SampleThreads();
    getrusage(RUSAGE_SELF, &before);
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    const auto threadsAfter = SampleThreads();

    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    const double user = ms(after.ru_utime) - ms(before.ru_utime);
    const double sys = ms(after.ru_stime) - ms(before.ru_stime);
    std::printf("idle window %.2f s, one logged-in instance, feed off\n", wall);
    std::printf(
        "process: cpu %.1f ms (user %.1f, sys %.1f) = %.3f%% of one core; context switches "
        "voluntary %ld, involuntary %ld\n",
        user + sys, user, sys, (user + sys) / (wall * 10.0), after.ru_nvcsw - before.ru_nvcsw,
        after.ru_nivcsw - before.ru_nivcsw);
    std::printf("%-8s %-16s %10s %10s %10s  (whole process, simulated front and this sampling included)\n",
                "tid", "thread", "cpu ms", "vol cs", "invol cs");
    for (const auto& [tid, a] : threadsAfter) {
        const auto b = threadsBefore.find(tid);
        const SThreadSample zero;
        const SThreadSample& s = b != threadsBefore.end() ? b->second : zero;
        std::printf("%-8d %-16s %10.1f %10ld %10ld\n", tid, a.name.c_str(), a.cpuMs - s.cpuMs,
                    a.voluntary - s.voluntary, a.involuntary - s.involuntary);
    }
    api->Release();
    front.Stop();
    std::filesystem::remove_all(flow);
    return 0;
}
