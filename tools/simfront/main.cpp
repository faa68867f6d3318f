// simfront: the simulated market-data front as a program, for demos and
// benchmarks. Prints "PORT <n>" on its first output line once it listens.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "tools/simfront/control.h"
#include "tools/simfront/market_script.h"
#include "tools/simfront/sim_front.h"

int main(int argc, char** argv) {
    CLI::App app{"Simulated market-data front server (127.0.0.1 only)"};
    simfront::ServerConfig cfg;
    std::string market_file;
    std::string sync = "front";
    double rate = 2.0;
    uint64_t count = 0;
    bool fast = false;
    bool no_feed = false;
    int duration = 0;
    std::vector<std::string> accounts;
    std::string trading_day;
    app.add_option("-p,--port", cfg.port, "TCP port on 127.0.0.1 (0: a free port)");
    app.add_option("-m,--market", market_file, "market script file (default: built-in market)");
    app.add_option("-r,--rate", rate, "market ticks per second");
    app.add_option("-n,--count", count, "market ticks to push, 0: unlimited");
    app.add_flag("--fast", fast, "push as fast as the clients take it");
    app.add_flag("--no-feed", no_feed, "push no market data");
    app.add_option("--sync", sync, "front: the front query answers; full: clients run every query")
        ->check(CLI::IsMember({"front", "full"}));
    app.add_flag("--pa5457", cfg.pa5457, "announce PA5457=YES");
    app.add_option("--heartbeat", cfg.heartbeat_idle_s, "idle seconds before a server heartbeat (0: off)");
    app.add_option("--client-timeout", cfg.client_timeout_s,
                   "seconds of silence of client and front that end a session (0: off)");
    app.add_option("-a,--account", accounts, "user:password accepted by the login (default: any)");
    app.add_option("--trading-day", trading_day, "trading day YYYYMMDD (default: today)");
    app.add_option("--broker", cfg.broker_name, "broker's full name (broker-name query)");
    app.add_option("--system", cfg.system_name, "system name of the login answer");
    app.add_option("-d,--duration", duration, "seconds to run, 0: until SIGINT/SIGTERM");
    bool control = false;
    app.add_flag("--control", control,
                 "read control commands from standard input (see control.h) and run until it ends");
    CLI11_PARSE(app, argc, argv);

    for (const auto& a : accounts) {
        auto colon = a.find(':');
        if (colon == std::string::npos) {
            fprintf(stderr, "simfront: account '%s' is not user:password\n", a.c_str());
            return 2;
        }
        cfg.accounts[a.substr(0, colon)] = a.substr(colon + 1);
    }
    cfg.front_query_ok = sync == "front";

    plat::StopRequestCatch();
    simfront::SimFront front(cfg);
    if (!market_file.empty()) {
        std::string error;
        if (!simfront::LoadMarketScript(market_file, &front.GetMarket(), &error)) {
            fprintf(stderr, "simfront: %s\n", error.c_str());
            return 2;
        }
    }
    if (!trading_day.empty()) front.GetMarket().SetTradingDay(trading_day);
    if (!front.Start()) {
        fprintf(stderr, "simfront: cannot listen on 127.0.0.1:%u\n", static_cast<unsigned>(cfg.port));
        return 1;
    }
    printf("PORT %u\n", static_cast<unsigned>(front.Port()));
    fflush(stdout);
    if (!no_feed) {
        simfront::FeedOptions o;
        o.rate_hz = rate;
        o.ticks = count;
        o.fast = fast;
        front.StartFeed(o);
    }
    if (control) {
        // One command per line, each answered on its own line; the end of the input ends the run.
        char line[256];
        while (std::fgets(line, sizeof line, stdin) != nullptr) {
            std::string command(line);
            while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
            printf("%s\n", simfront::Control(front, command).c_str());
            fflush(stdout);
        }
    } else {
        plat::StopRequestWait(duration);
    }
    front.StopFeed();
    printf("LINES %llu PACKETS %llu SESSIONS %zu\n",
           static_cast<unsigned long long>(front.Feed().LinesSent()),
           static_cast<unsigned long long>(front.Feed().PacketsSent()), front.SessionCount());
    front.Stop();
    return 0;
}
