// udpsend: sends a scripted or generated market as compact UDP datagrams to 127.0.0.1:<port>.
//   udpsend --port 7000 --instruments 8 --rounds 100 --per-datagram 4 --lzo --interval-ms 10
//   udpsend --port 7000 --script ticks.txt
//   udpsend --print --script ticks.txt      (no sending: the lines a receiver would make)
#include <CLI/CLI.hpp>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "tools/udpsend/loopback_sender.h"
#include "tools/udpsend/market_datagrams.h"
#include "tools/udpsend/market_script.h"

// Obtains all ticks first, packs them into datagrams, then either prints or sends those. Exit code
// 2 reports a missing port or a malformed script, 1 a failure while printing or sending.
int main(int argc, char** argv) {
    CLI::App app{"Sends compact market-data datagrams to 127.0.0.1:<port>"};
    // Port 0 can stand for "not given" because the range check on the option refuses a typed 0.
    int port = 0, instruments = 4, rounds = 10, perDatagram = 1, intervalMs = 0, repeat = 1;
    uint32_t seed = 1;
    bool lzo = false, print = false;
    std::string script, date = "20240102";
    app.add_option("--port", port, "UDP port on 127.0.0.1")->check(CLI::Range(1, 65535));
    app.add_option("--script", script,
                   "tick script: 'key market code month price volume [time [status]]' a line")
        ->check(CLI::ExistingFile);
    app.add_option("--instruments", instruments, "generated market: number of instruments")
        ->check(CLI::Range(1, 100000));
    app.add_option("--rounds", rounds, "generated market: ticks per instrument")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--seed", seed, "generated market: random seed");
    app.add_option("--per-datagram", perDatagram, "ticks per datagram (at most 41; LZO at most 18)")
        ->check(CLI::Range(1, 41));
    app.add_flag("--lzo", lzo, "compress datagram bodies with LZO1X");
    app.add_option("--date", date, "trading day, 8 digits")->check([](const std::string& d) {
        return d.size() == 8 && d.find_first_not_of("0123456789") == std::string::npos ? ""
                                                                                       : "8 digits expected";
    });
    app.add_option("--interval-ms", intervalMs, "pause between datagrams")->check(CLI::Range(0, 60000));
    app.add_option("--repeat", repeat, "send the whole market this many times")
        ->check(CLI::Range(1, 1000000));
    app.add_flag("--print", print, "print the lines a receiver makes instead of sending");
    // The macro returns from main itself on a parse error or after --help, so the code below sees
    // only options that passed their checks.
    CLI11_PARSE(app, argc, argv);
    // Whether a port is needed depends on another option, so this is tested after parsing rather
    // than by marking --port as required.
    if (!print && port == 0) {
        std::cerr << "--port is required unless --print is given\n";
        return 2;
    }

    std::vector<Tick> ticks;
    // A script takes precedence: --instruments, --rounds and --seed then have no effect.
    if (!script.empty()) {
        std::ifstream in(script);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!ParseMarketScript(text.str(), &ticks, &error)) {
            std::cerr << script << ": " << error << "\n";
            return 2;
        }
    } else {
        ticks = GenerateMarket(instruments, rounds, seed);
    }
    // The datagrams are built once, so each repeat sends the same bytes again.
    const std::vector<Datagram> datagrams = BuildDatagrams(ticks, perDatagram, lzo, date);
    // Leaves before a socket is opened, so --port, --interval-ms and --repeat do not matter when
    // printing.
    if (print) return PrintReceivedLines(datagrams, std::cout) == 0 ? 0 : 1;

    LoopbackSender sender;
    if (!sender.Open()) {
        std::cerr << sender.LastError() << "\n";
        return 1;
    }
    long sent = 0;
    for (int r = 0; r < repeat; ++r) {
        for (const Datagram& d : datagrams) {
            // The first failed send ends the run without the summary line. The cast loses nothing,
            // as the port is at most 65535 here.
            if (!sender.Send(d.data(), d.size(), static_cast<uint16_t>(port))) {
                std::cerr << sender.LastError() << "\n";
                return 1;
            }
            ++sent;
            // The pause follows the last datagram too: 10 datagrams sent twice at 5 ms pause 20
            // times, at least 100 ms in all.
            if (intervalMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        }
    }
    // Ticks are counted over all repeats: the default 4 instruments and 10 rounds make 40 ticks,
    // so --repeat 3 reports 120.
    std::cout << "sent " << sent << " datagrams (" << ticks.size() * repeat << " ticks) to 127.0.0.1:" << port
              << "\n";
    return 0;
}
