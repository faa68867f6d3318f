// Configuration and shared parts of one simulated front, handed to every session.
//
// Thread-safety: config is set before Start and read-only afterwards (except
// the fields that SimFront's setters change under config_mutex); recorder,
// faults, handlers and market lock themselves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/simfront/fault_script.h"
#include "tools/simfront/handlers.h"
#include "tools/simfront/market.h"
#include "tools/simfront/recorder.h"

namespace simfront {

struct ServerConfig {
    uint16_t port = 0;  // 0: a free port
    // Broker-name query: the account it logs in with and the name it learns.
    std::string query_user = "qmzo";
    std::string query_password = "qmzo";
    std::string broker_name = "岑沃泰模拟期货有限公司";
    // Login answer.
    std::string system_name = "岑沃泰模拟行情前置";
    std::string login_answer_text = "SIMFRONT-1";
    // user -> password; empty: every user and password is accepted.
    std::map<std::string, std::string> accounts;
    // Synchronisation: true answers the front query (6250) "Y", so clients ask
    // nothing else; false refuses it so clients ask 9901, 6038, 6030/6037 and
    // the three instrument lists.
    bool front_query_ok = true;
    bool pa5457 = false;  // announce PA5457=YES
    std::string server_hash_text = "simfront-hash";
    std::string extra_params;  // more KEY=VALUE items for 9901
    // Heartbeats: the server sends one after this many idle seconds (0: never)
    // and ends a session whose client sent nothing for client_timeout_s (0: never)
    // while the front sent nothing either but its own heartbeats.
    int heartbeat_idle_s = 5;
    int client_timeout_s = 60;
    // From the relist_from_login-th real login on (counted over all sessions,
    // from 1; 0: never), the front query, the exchange list and the clock
    // answer (6250, 6038, 6037) list relisted_exchanges instead of the market's
    // exchanges: a front whose list changed between two logins.
    int relist_from_login = 0;
    std::vector<Exchange> relisted_exchanges;
    // Subscriptions of instruments the market lacks are accepted too.
    bool accept_unknown_instruments = false;
    // Extra key seeds to try on a CONNECT packet besides the zero seed and the
    // seed folded from broker_name.
    std::vector<std::string> key_seed_texts;
};

// Counts changes of any session's subscriptions, so the market feed can
// sleep until there is something to send. mutex guards version.
struct ChangeSignal {
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t version = 0;

    void Bump() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++version;
        }
        cv.notify_all();
    }
    uint64_t Version() {
        std::lock_guard<std::mutex> lock(mutex);
        return version;
    }
};

struct ServerContext {
    ServerConfig config;
    ChangeSignal subscriptions;
    Recorder recorder;
    FaultScript faults;
    HandlerRegistry handlers;
    Market market;
    std::atomic<int> real_logins{0};  // real logins answered "Y" so far
};

// The exchanges the synchronisation answers of a session list (see relist_from_login).
inline const std::vector<Exchange>& ListedExchanges(const ServerContext& ctx, int login_number) {
    const ServerConfig& cfg = ctx.config;
    if (cfg.relist_from_login > 0 && login_number >= cfg.relist_from_login) return cfg.relisted_exchanges;
    return ctx.market.Exchanges();
}

}  // namespace simfront
