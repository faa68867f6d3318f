// What an idle instance costs, read from outside its process, and the heap allocations per
// delivered line.
//
// The parent runs the simulated front and starts this program again as a child: the child
// ("library") creates one API instance, logs in, subscribes and then sits idle, or ("bare")
// only sleeps. The parent reads the child's CPU time (the schedstat of every thread under
// /proc/<pid>/task, nanoseconds) over an idle window and its VmRSS after it, so the front's
// threads are never counted. Then the front pushes depth lines, and the library child counts
// the heap allocations of its whole process (a counting operator new) between its 1,000th and
// its last callback, while the front pushes 20,000 lines a second.
//
//   idle_cpu         share of one core in percent, library child vs bare child
//   idle_rss         resident set in MB, library child vs bare child
//   allocs_per_line  heap allocations per delivered line (bare: 0)
//
// Usage: bench_footprint_ratio [--ratio] [--seconds N]   (idle window, default 5)
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "bench/bench_instance.h"
#include "bench/ratio_common.h"
#include "zvmdapi/mdapi.h"
#include "tools/simfront/sim_front.h"

namespace {

std::atomic<long long> g_allocations{0};

}  // namespace

// Counting allocator for the whole program (both processes; only the child reads it).
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace std::chrono_literals;
constexpr int kBurstLines = 21000;
constexpr int kSkipLines = 1000;  // the first lines fill tables and caches
constexpr int kLinesPerPacket = 20;
constexpr int kPushRateKLines = 20;  // thousands of lines per second in the counted burst

std::string ReadFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return {};
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

// CPU seconds of every thread of pid.
double ProcessCpuSeconds(pid_t pid) {
    double sum = 0;
    std::error_code error;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& e : std::filesystem::directory_iterator(dir, error))
        sum += std::strtoull(ReadFile(e.path().string() + "/schedstat").c_str(), nullptr, 10) / 1e9;
    return sum;
}

double RssMb(pid_t pid) {
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t p = status.find("VmRSS:");
    return p == std::string::npos ? 0 : std::strtod(status.c_str() + p + 6, nullptr) / 1024.0;
}

class CChildSpi : public bench::CLoginSpi {
  public:
    void OnRtnDepthMarketData(SZVFMarketDataField*) override {
        const long long n = ++lines;
        if (n == kSkipLines) allocAtSkip = g_allocations.load();
        if (n == kBurstLines) {
            allocAtEnd = g_allocations.load();
            Signal(burstDone);
        }
    }
    std::atomic<bool> burstDone{false};
    std::atomic<long long> lines{0};
    std::atomic<long long> allocAtSkip{0}, allocAtEnd{0};
};

// The child: prints "READY" once idle, then "ALLOCS <count> <lines>" after the burst.
int RunChild(int port, bool library) {
    if (!library) {
        std::printf("READY\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(60s);  // the parent ends it
        return 0;
    }
    const auto flow = std::filesystem::temp_directory_path() / ("zv_bench_footprint_" + std::to_string(getpid()));
    std::filesystem::create_directories(flow);
    CChildSpi spi;
    ZorvantaAPI::CMdApi* api = bench::OpenSubscribed(flow.string(), port, &spi);
    if (api == nullptr) return 1;
    std::printf("READY\n");
    std::fflush(stdout);
    if (spi.Wait(spi.burstDone, 60s))
        std::printf("ALLOCS %lld %d\n", spi.allocAtEnd.load() - spi.allocAtSkip.load(), kBurstLines - kSkipLines);
    std::fflush(stdout);
    api->Release();
    std::error_code error;
    std::filesystem::remove_all(flow, error);
    return 0;
}

struct SChild {
    pid_t pid = -1;
    std::FILE* out = nullptr;  // the child's standard output
};

SChild Spawn(const char* self, int port, bool library) {
    SChild c;
    int fds[2];
    if (pipe(fds) != 0) return c;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        const std::string p = std::to_string(port);
        execl(self, self, "--child", p.c_str(), library ? "library" : "bare", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    c.pid = pid;
    c.out = fdopen(fds[0], "r");
    return c;
}

bool ReadWord(std::FILE* f, const char* word, char* line, size_t size) {
    while (std::fgets(line, static_cast<int>(size), f) != nullptr)
        if (std::strncmp(line, word, std::strlen(word)) == 0) return true;
    return false;
}

struct SIdle {
    double cpuPercent = 0, rssMb = 0, allocsPerLine = 0;
    bool ok = false;
};

SIdle Measure(const char* self, simfront::SimFront& front, bool library, int seconds) {
    SIdle r;
    SChild c = Spawn(self, front.Port(), library);
    if (c.pid < 0 || c.out == nullptr) return r;
    char line[256];
    if (ReadWord(c.out, "READY", line, sizeof line)) {
        std::this_thread::sleep_for(1s);  // the login's follow-up settles
        const double cpu0 = ProcessCpuSeconds(c.pid);
        const auto t0 = ratio::Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double cpu1 = ProcessCpuSeconds(c.pid);
        const double wall = std::chrono::duration<double>(ratio::Clock::now() - t0).count();
        r.cpuPercent = 100.0 * (cpu1 - cpu0) / wall;
        r.rssMb = RssMb(c.pid);
        r.ok = true;
        if (library) {
            // Paced below what the instance handles, so the transport's block pool does not grow
            // to a deeper queue while counting (it grows to the peak depth, then reuses blocks).
            std::string text;
            ratio::Pacer pace(std::chrono::microseconds(1000 * kLinesPerPacket / kPushRateKLines));
            for (int seq = 1; seq <= kBurstLines + kLinesPerPacket;) {
                text.clear();
                for (int k = 0; k < kLinesPerPacket; ++k, ++seq) {
                    text += ratio::DepthLine(front.GetMarket().TradingDay(), 0, seq);
                    text.push_back('\0');
                }
                pace.Wait();
                front.PushText(text);
            }
            long long allocs = 0;
            int lines = 0;
            r.ok = ReadWord(c.out, "ALLOCS", line, sizeof line) &&
                   std::sscanf(line, "ALLOCS %lld %d", &allocs, &lines) == 2 && lines > 0;
            r.allocsPerLine = r.ok ? static_cast<double>(allocs) / lines : 0;
        }
    }
    kill(c.pid, SIGTERM);
    waitpid(c.pid, nullptr, 0);
    std::fclose(c.out);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--child") == 0 && i + 2 < argc)
            return RunChild(std::atoi(argv[i + 1]), std::strcmp(argv[i + 2], "library") == 0);
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::max(1, std::atoi(argv[++i]));
    }
    simfront::SimFront front;
    if (!front.Start()) return 1;
    const SIdle bare = Measure(argv[0], front, false, seconds);
    const SIdle lib = Measure(argv[0], front, true, seconds);
    if (!bare.ok || !lib.ok) {
        std::fprintf(stderr, "a child failed (bare %d, library %d)\n", bare.ok, lib.ok);
        return 1;
    }
    ratio::PrintRatio("idle_cpu", lib.cpuPercent, bare.cpuPercent, "pct_core");
    ratio::PrintRatio("idle_rss", lib.rssMb, bare.rssMb, "MB");
    ratio::PrintRatio("allocs_per_line", lib.allocsPerLine, 0, "per_line");
    return 0;
}
