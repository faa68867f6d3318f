// Throughput of the simulated front's market feed: market-data lines per
// second formatted, and pushed in fast mode to one raw loopback client that
// subscribed to every instrument.
#include <benchmark/benchmark.h>

#include <vector>

#include "tools/simfront/packet_codec.h"
#include "tools/simfront/sim_front.h"
#include "tools/simfront/sim_net.h"

namespace {

// Measures two stages of the simulated front's feed: formatting depth lines straight from a
// market, and the lines one loopback client receives while the front pushes at full speed. For the
// second, a small packet reader connects, logs in and subscribes, taking one answer after each
// request, and the feed starts only then. The reader keeps undecoded bytes between calls, so one
// receive may hold part of a packet or several.
void BM_FormatDepthLine(benchmark::State& state) {
    simfront::Market m;
    m.LoadDefault();
    char buf[2048];
    int i = 0;
    const int n = static_cast<int>(m.Instruments().size());
    for (auto _ : state) {
        // The market moves once per full round of instruments, so a tick's cost is spread over n
        // formatted lines.
        if (i == 0) m.Tick();
        benchmark::DoNotOptimize(m.FormatDepthLine(i, buf, sizeof buf));
        i = (i + 1) % n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatDepthLine);

// A client that only reads and decodes.
class Reader {
  public:
    explicit Reader(uint16_t port)
        : sock_(simfront::ConnectLoopback(port, 3000)), in_(1 << 16), text_(1 << 15) {}
    bool Send(uint8_t type, uint32_t seq, const std::string& text) {
        std::vector<uint8_t> out(simfront::kMaxPacketBytes);
        int n = simfront::Codec().encode(simfront::kProtocolApi, seq, type, key_.data(), text.data(),
                                         text.size(), out.data(), out.size());
        return n >= 16 && sock_.SendAll(out.data(), static_cast<size_t>(n));
    }
    // Reads until a packet other than a heartbeat came; returns its NUL-separated line count, -1
    // on failure.
    int ReadPacket() {
        for (;;) {
            if (len_ > 0) {
                int protocol;
                // Goes in as the number of bytes available; after a successful decode it is the
                // number the packet used.
                uint32_t seq, length = static_cast<uint32_t>(len_);
                uint8_t type;
                int r = simfront::Codec().decode(&protocol, &seq, &type, key_.data(), text_.data(),
                                                 in_.data(), &length);
                if (r >= 0) {
                    // Moves the unread rest to the front; the forward copy is sound although the
                    // ranges overlap, because the destination starts first.
                    std::copy(in_.begin() + length, in_.begin() + len_, in_.begin());
                    len_ -= length;
                    if (type == simfront::kPacketHeartbeat) {
                        // The answer repeats the heartbeat's sequence number, and the loop then
                        // tries the bytes already buffered before it receives again.
                        Send(simfront::kPacketHeartbeatAnswer, seq, "");
                        continue;
                    }
                    // Counts separators plus one: two lines with a single NUL between them give 2.
                    int lines = 1;
                    for (int k = 0; k < r; ++k) lines += text_[k] == '\0';
                    return lines;
                }
                // -1 and -2 lead to another receive, which appends behind the bytes held; other
                // negative results end the read.
                if (r != -1 && r != -2) return -1;
            }
            long n = sock_.Receive(in_.data() + len_, in_.size() - len_);
            if (n <= 0) return -1;
            len_ += static_cast<size_t>(n);
        }
    }

  private:
    simfront::SimSocket sock_;
    simfront::Key key_{};
    std::vector<uint8_t> in_;
    size_t len_ = 0;
    std::vector<char> text_;
};

void BM_FastFeedToOneClient(benchmark::State& state) {
    simfront::SimFront front;
    if (!front.Start()) {
        state.SkipWithError("no port");
        return;
    }
    Reader r(front.Port());
    const std::string cred = "9999|x|u1|p1";
    r.Send(simfront::kPacketConnect, 1, "CONNECT||||1|2|000000000000|127.0.0.1|u1|p1|");
    r.ReadPacket();
    r.Send(simfront::kPacketData, 2, "R|M|1|6011|" + cred + "|127.0.0.1| ");
    r.ReadPacket();
    std::string items;
    // One entry per instrument, for example "SF,cu2609;#;" for cu2609 on market SF.
    for (const auto& i : front.GetMarket().Instruments()) items += i.market_code + "," + i.id + ";#;";
    r.Send(simfront::kPacketData, 3, "R| |1|5459|" + cred + "|" + items + "|-2|0|0|1|1|0| ");
    r.ReadPacket();  // the head; its rows are not fetched
    simfront::FeedOptions o;
    o.fast = true;
    o.for_quotes = false;
    front.StartFeed(o);
    int64_t lines = 0;
    for (auto _ : state) {
        int n = r.ReadPacket();
        if (n < 0) {
            state.SkipWithError("link lost");
            // Leaves the loop rather than the function, so the feed is still stopped below.
            break;
        }
        lines += n;
    }
    // An iteration is one packet, so the rate is based on the lines counted in the packets, not on
    // iterations.
    state.SetItemsProcessed(lines);
    front.StopFeed();
}
BENCHMARK(BM_FastFeedToOneClient)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
