// mdcli: a command-line market-data client on the library's public interface.
//
//   MDCLI_PASSWORD=secret mdcli -f tcp://127.0.0.1:18001 -b 9999 -u u1 cu2609 au2612
//   printf 'secret\n' | mdcli --password-stdin -f tcp://host:port -b 9999 -u u1 -n 100 cu2609
//
// Depth records go to standard output as CSV (a header line first), status and replies to
// standard error. It stops after --count records, after --duration seconds, or on Ctrl-C;
// after a lost link the library selects a front again and mdcli logs in and subscribes anew.
#include <CLI/CLI.hpp>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "zvmdapi/mdapi.h"
#include "csv_row.h"
#include "md_client.h"

namespace {

std::atomic<int> g_exitCode{0};

// Reads the password: the first line of standard input, or the environment variable.
bool ReadPassword(bool fromStdin, const std::string& envName, std::string* out) {
    if (fromStdin) {
        if (!std::getline(std::cin, *out)) return false;
        if (!out->empty() && out->back() == '\r') out->pop_back();
        return true;
    }
    const char* value = std::getenv(envName.c_str());
    if (value == nullptr) return false;
    *out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "mdcli: subscribe to futures market data and print every depth record as a CSV line.\n"
        "The password is read from the environment variable named by --password-env (default\n"
        "MDCLI_PASSWORD) or, with --password-stdin, from the first line of standard input; it is\n"
        "never taken from the command line. CSV records go to standard output, status and replies\n"
        "to standard error. mdcli logs in again and re-subscribes after every reconnect.",
        "mdcli"};
    std::vector<std::string> fronts, nameServers, instruments, forQuotes;
    SMdClientOptions options;
    std::string passwordEnv = "MDCLI_PASSWORD";
    std::string flowDir;
    bool passwordStdin = false;
    bool noHeader = false;
    int duration = 0;
    int logLevel = 1;
    app.add_option("-f,--front", fronts,
                   "front address, e.g. tcp://127.0.0.1:18001, or udp://0.0.0.0:7000 to receive the "
                   "UDP feed (repeatable)");
    app.add_option("--name-server", nameServers, "name-server address, e.g. tcp://host:port (repeatable)");
    app.add_option("-b,--broker", options.broker, "broker id")->required();
    app.add_option("-u,--user", options.user, "user id")->required();
    app.add_option("--password-env", passwordEnv, "environment variable that holds the password")
        ->capture_default_str();
    app.add_flag("--password-stdin", passwordStdin,
                 "read the password from the first line of standard input");
    app.add_option("--product", options.product, "product name sent with the login");
    app.add_option("-i,--instrument,instruments", instruments, "instrument id to subscribe (repeatable)");
    app.add_option("--for-quote", forQuotes, "instrument id to subscribe for-quote data of (to stderr)");
    app.add_option("-n,--count", options.count, "stop after this many depth records (0: never)")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("-d,--duration", duration, "stop after this many seconds (0: never)")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--flow-dir", flowDir, "directory of the library's API log (default: current directory)");
    app.add_option("--log-level", logLevel, "level of the library's API log, 0 to 3")
        ->check(CLI::Range(0, 3))
        ->capture_default_str();
    app.add_flag("--no-header", noHeader, "do not print the CSV header line");
    app.add_flag("-q,--quiet", options.quiet, "no status lines on standard error");
    CLI11_PARSE(app, argc, argv);

    if (fronts.empty() && nameServers.empty()) {
        std::fprintf(stderr, "mdcli: give at least one --front or --name-server\n");
        return 1;
    }
    if (instruments.empty() && forQuotes.empty()) {
        std::fprintf(stderr, "mdcli: give at least one instrument\n");
        return 1;
    }
    if (!ReadPassword(passwordStdin, passwordEnv, &options.password)) {
        std::fprintf(stderr, "mdcli: no password: set %s or use --password-stdin\n", passwordEnv.c_str());
        return 1;
    }
    options.instruments = instruments;
    options.forQuotes = forQuotes;

    // Ctrl-C is taken by the wait below only: arranged before the library starts its threads.
    mdcli::StopCatch();

    CMdClient client(options, [](int code) {
        g_exitCode.store(code);
        mdcli::StopWake();  // wakes the main thread's wait
    });
    // The client keeps its own copy; this one is not needed any more.
    for (char& c : options.password) c = '\0';
    options.password.clear();
    if (!noHeader) {
        const std::string header = CCsvWriter::Header();
        std::fwrite(header.data(), 1, header.size(), stdout);
        std::fflush(stdout);
    }

    ZorvantaAPI::CZVYorMdApi::SetLogLevel(logLevel);
    ZorvantaAPI::CMdApi* api = ZorvantaAPI::CMdApi::CreateMdApi(flowDir.c_str());
    if (api == nullptr) {
        std::fprintf(stderr, "mdcli: the library could not create an API object\n");
        return 1;
    }
    client.SetApi(api);
    api->RegisterSpi(&client);
    for (auto& f : fronts) api->RegisterFront(f.data());
    if (!nameServers.empty()) {
        CMdUserInfoField user{};
        std::snprintf(user.BrokerId, sizeof(user.BrokerId), "%s", options.broker.c_str());
        std::snprintf(user.UserId, sizeof(user.UserId), "%s", options.user.c_str());
        api->RegisterUserInfo(&user);
        for (auto& n : nameServers) api->RegisterNameServer(n.data());
    }
    const int rc = api->Init();
    if (rc < 0) {
        std::fprintf(stderr, "mdcli: Init failed (%d)\n", rc);
        api->Release();
        return 1;
    }

    const int stop = mdcli::StopWait(duration > 0 ? duration : 0);
    api->Release();
    if (!options.quiet) std::fprintf(stderr, "mdcli: %lld record(s)\n", client.Records());
    if (stop == 1) return 0;  // Ctrl-C or a termination request
    return g_exitCode.load();
}
