// mdcli's callback object (see md_client.h).
#include "md_client.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Drives a market-data session from the library's callbacks: a connected front leads to a login
// request, a successful login to the subscriptions, and each depth record to a CSV line on
// standard output. Put fills the fixed-size login fields, always leaving a terminating zero.
// Replies and failures pass through Info and Status, which both take outMutex_. Finish reports the
// end through done_, either after a failed login or after the wanted number of records.
template <size_t N>
void Put(char (&dst)[N], const std::string& src) {
    std::memset(dst, 0, N);
    // At most N - 1 bytes are copied, so the last zero from the memset survives: a 15-character
    // text in a char[11] keeps its first 10 characters.
    std::memcpy(dst, src.data(), src.size() < N - 1 ? src.size() : N - 1);
}

}  // namespace

CMdClient::CMdClient(SMdClientOptions options, std::function<void(int)> done)
    : options_(std::move(options)), done_(std::move(done)) {}

CMdClient::~CMdClient() {
    // Writing through a volatile pointer keeps the compiler from dropping the stores as dead,
    // since the string is destroyed right afterwards.
    volatile char* p = options_.password.data();
    for (size_t i = 0; i < options_.password.size(); ++i) p[i] = 0;
}

void CMdClient::Status(const std::string& text) {
    if (options_.quiet) return;
    std::lock_guard<std::mutex> hold(outMutex_);
    std::fprintf(stderr, "mdcli: %s\n", text.c_str());
}

// Locks outMutex_ because the converter belongs to writer_, which the record callbacks also use.
// Callers must not hold the mutex. In Status("..." + Info(info)) the argument is complete, and the
// lock released, before Status locks it again.
std::string CMdClient::Info(const CMdReplyInfoField* info) {
    if (info == nullptr) return "no reply information";
    std::lock_guard<std::mutex> hold(outMutex_);
    return std::to_string(info->ErrorCode) + " " +
           writer_.Converter().Convert(
               std::string(info->ErrorText, strnlen(info->ErrorText, sizeof(info->ErrorText))).c_str());
}

void CMdClient::Finish(int exitCode) {
    // The exchange lets one caller through, so done_ runs at most once and the first exit code
    // stands, even if callbacks race.
    if (finished_.exchange(true)) return;
    if (done_) done_(exitCode);
}

// The pointers lead into the caller's strings, not into copies: they hold only while ids is
// neither changed nor destroyed.
std::vector<char*> CMdClient::Ids(std::vector<std::string>& ids) {
    std::vector<char*> out;
    for (auto& id : ids) out.push_back(id.data());
    return out;
}

void CMdClient::OnFrontConnected() {
    Status("front connected, logging in as " + options_.broker + "/" + options_.user);
    CMdLoginRequestField login;
    std::memset(&login, 0, sizeof(login));
    Put(login.BrokerId, options_.broker);
    Put(login.UserId, options_.user);
    Put(login.Password, options_.password);
    Put(login.ProductName, options_.product);
    const int rc = api_ != nullptr ? api_->ReqUserLogin(&login, ++requestId_) : -1;
    // Clears the password's copy on the stack once the request call has returned, whether or not
    // it was sent.
    std::memset(login.Password, 0, sizeof(login.Password));
    if (rc != 0) Status("login request not sent (" + std::to_string(rc) + ")");
}

void CMdClient::OnFrontDisconnected(int reason) {
    char hex[16];
    // The cast prints the bit pattern: 4097 gives 0x1001 and -1 gives 0xffffffff. That is at most
    // 10 characters, so 16 bytes are enough.
    std::snprintf(hex, sizeof(hex), "0x%x", static_cast<unsigned>(reason));
    Status(std::string("front disconnected (") + hex + "), waiting for a front");
}

void CMdClient::OnRspUserLogin(CMdLoginReplyField* reply, CMdReplyInfoField* info, int, bool) {
    // A missing reply or missing info counts as a failed login too. Finish(2) hands code 2 to
    // done_, and nothing is subscribed.
    if (reply == nullptr || info == nullptr || info->ErrorCode != 0) {
        Status("login failed: " + Info(info));
        Finish(2);
        return;
    }
    Status("logged in, trading day " + std::string(reply->TradingDay, strnlen(reply->TradingDay, 9)) +
           ", subscribing " + std::to_string(options_.instruments.size()) + " instrument(s)");
    // An empty list is skipped, so no request with zero ids goes out; the two lists are
    // independent and a failed send of one does not stop the other.
    if (!options_.instruments.empty()) {
        auto ids = Ids(options_.instruments);
        const int rc = api_->SubscribeMarketData(ids.data(), static_cast<int>(ids.size()));
        if (rc != 0) Status("subscription not sent (" + std::to_string(rc) + ")");
    }
    if (!options_.forQuotes.empty()) {
        auto ids = Ids(options_.forQuotes);
        const int rc = api_->SubscribeForQuoteRsp(ids.data(), static_cast<int>(ids.size()));
        if (rc != 0) Status("for-quote subscription not sent (" + std::to_string(rc) + ")");
    }
}

void CMdClient::OnRspUserLogout(CMdLogoutField*, CMdReplyInfoField* info, int, bool) {
    Status("logged out: " + Info(info));
}

void CMdClient::OnRspError(CMdReplyInfoField* info, int, bool) { Status("error: " + Info(info)); }

void CMdClient::OnRspSubMarketData(ZorvantaAPI::CMdSpecificInstrumentField* instrument,
                                   CMdReplyInfoField* info, int, bool) {
    if (instrument == nullptr || info == nullptr || info->ErrorCode != 0) {
        Status("subscription failed: " + Info(info));
        return;
    }
    Status("subscribed " + std::string(instrument->InstrumentID, strnlen(instrument->InstrumentID, 81)));
}

void CMdClient::OnRspSubForQuoteRsp(ZorvantaAPI::CMdSpecificInstrumentField* instrument,
                                    CMdReplyInfoField* info, int, bool) {
    if (instrument == nullptr || info == nullptr || info->ErrorCode != 0) {
        Status("for-quote subscription failed: " + Info(info));
        return;
    }
    Status("for-quote subscribed " +
           std::string(instrument->InstrumentID, strnlen(instrument->InstrumentID, 81)));
}

void CMdClient::OnRtnDepthMarketData(SZVFMarketDataField* data) {
    if (data == nullptr || finished_.load()) return;
    // Each record takes its own number from the atomic counter. With count 3, records 1 to 3 are
    // written, a fourth is dropped by the next line, and only number 3 calls Finish.
    const long long n = ++records_;
    if (options_.count > 0 && n > options_.count) return;
    {
        std::lock_guard<std::mutex> hold(outMutex_);
        writer_.Row(*data, &line_);
        std::fwrite(line_.data(), 1, line_.size(), stdout);
        std::fflush(stdout);
    }
    // Runs after the block above has released outMutex_ and flushed the line, so done_ is called
    // without the lock held.
    if (options_.count > 0 && n == options_.count) Finish(0);
}

void CMdClient::OnRtnQuoteData(SZVFQuoteDataField* data) {
    if (data == nullptr) return;
    std::string text = "for-quote ";
    {
        std::lock_guard<std::mutex> hold(outMutex_);
        CUtf8Text& gbk = writer_.Converter();
        gbk.Append(data->ExchangeID, sizeof(data->ExchangeID), &text);
        text += " ";
        gbk.Append(data->InstrumentID, sizeof(data->InstrumentID), &text);
        text += " ";
        gbk.Append(data->ForQuoteNumber, sizeof(data->ForQuoteNumber), &text);
        text += " ";
        gbk.Append(data->ForQuoteTime, sizeof(data->ForQuoteTime), &text);
    }
    Status(text);
}
