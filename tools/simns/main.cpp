// simns: the simulated name server as a program, for demos by hand.
//
//   simns --port 7001 --front 127.0.0.1:41205 --front 10.0.0.7:41205
//   simns --mode error --code 17 --text "user unknown"
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/simns/sim_ns.h"

namespace {
// The handler only sets this flag, because taking locks or joining threads, as Stop does, is not
// allowed inside a signal handler. The loop in main polls it and does the real shutdown.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Simulated name server (name-server protocol on 127.0.0.1)"};
    uint16_t port = 0;
    std::string mode = "list";
    std::vector<std::string> fronts;
    int code = 17;
    std::string text = "refused";
    app.add_option("--port", port, "port to listen on (0: a free one)");
    app.add_option("--mode", mode, "list, empty, error, stall or close")
        ->check(CLI::IsMember({"list", "empty", "error", "stall", "close"}));
    app.add_option("--front", fronts, "a front host:port for the list (repeatable)");
    app.add_option("--code", code, "refusal code of the error mode")->check(CLI::Range(1, 999999));
    app.add_option("--text", text, "refusal text of the error mode");
    CLI11_PARSE(app, argc, argv);

    simns::SimNameServer ns;
    std::vector<simns::Front> list;
    for (const std::string& f : fronts) {
        const size_t colon = f.rfind(':');
        if (colon == std::string::npos || colon == 0) {
            std::fprintf(stderr, "bad front '%s' (host:port)\n", f.c_str());
            return 2;
        }
        int p = 0;
        // stoi throws on text without a leading number and on overflow. Both become 0, which the
        // range check below rejects.
        try {
            p = std::stoi(f.substr(colon + 1));
        } catch (...) {
            p = 0;
        }
        if (p < 1 || p > 65535) {
            std::fprintf(stderr, "bad port in '%s'\n", f.c_str());
            return 2;
        }
        list.push_back({f.substr(0, colon), p});
    }
    // SetFronts also switches the mode to kList, so it must not run for the other modes. The mode
    // is set before Start so that the first connection already sees it.
    if (mode == "list") ns.SetFronts(list);
    if (mode == "empty") ns.SetMode(simns::Mode::kEmpty);
    if (mode == "error") ns.SetError(code, text);
    if (mode == "stall") ns.SetMode(simns::Mode::kStall);
    if (mode == "close") ns.SetMode(simns::Mode::kClose);
    if (!ns.Start(port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", static_cast<unsigned>(port));
        return 1;
    }
    std::printf("simns listening on 127.0.0.1:%u\n", static_cast<unsigned>(ns.Port()));
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    size_t seen = 0;
    while (g_stop == 0) {
        // A signal does not wake this wait, so the 500 ms limit bounds how long g_stop can go
        // unnoticed. Several requests may arrive in one wait, hence the inner loop up to r.size().
        if (ns.WaitForRequests(seen + 1, std::chrono::milliseconds(500))) {
            const std::vector<std::string> r = ns.Requests();
            for (; seen < r.size(); ++seen) std::printf("request: %s\n", r[seen].c_str());
            std::fflush(stdout);
        }
    }
    ns.Stop();
    return 0;
}
