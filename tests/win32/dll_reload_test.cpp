// A host that loads and unloads zvmdapi.dll over and over (as plug-in hosts do) keeps its TLS
// indexes and handles: after 5,000 rounds without an API object, and 1,200 rounds with one created
// and released in each (past the 1,083 loads after which an unpinned DLL's host died; a round with
// an object costs about 0.4 s under wine, mostly the transport's start-up, so ZV_RELOAD_ROUNDS=5000
// runs the full count by hand), the process has as many free TLS indexes as after the first round,
// and as many handles other than events and semaphores. Events and semaphores are made on first
// use by the C++ run-time for the library's process-wide locks (one for a lock from its first
// contention, two for a condition variable from its first wait; testos::SyncHandleCount), and a
// contention may first fall in any round: without an object there are none and they stay exact
// from the first round; with one they may come once, at most kOnceSync of them by round 1,001
// (under wine three or four within the first ~200 rounds), and none after it.
// Built on Windows only; the DLL is loaded from the build folder by its path.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zvmdapi/mdapi.h"
#include "support/platform/platform.h"
#include "tests/os/test_os.h"

namespace {

constexpr int kRounds = 5000;
constexpr int kRoundsWithInstance = 1200;

int RoundsFor(bool withInstance) {
    if (!withInstance) return kRounds;
    const char* env = std::getenv("ZV_RELOAD_ROUNDS");
    const int n = env != nullptr ? std::atoi(env) : 0;
    return n > 1001 ? n : kRoundsWithInstance;
}
// Events and semaphores that may come once, within the first 1,000 rounds that create an API object.
constexpr int kOnceSync = 6;
// CMdApi::CreateMdApi by its exported name.
constexpr char kCreateMdApi[] = "_ZN11ZorvantaAPI6CMdApi11CreateMdApiEPKcbb";
using CreateMdApiFn = ZorvantaAPI::CMdApi* (*)(const char*, bool, bool);

// Free TLS indexes of the process: all that can be taken, counted and given back.
size_t FreeTlsIndexes() {
    std::vector<DWORD> taken;
    for (DWORD i = TlsAlloc(); i != TLS_OUT_OF_INDEXES; i = TlsAlloc()) taken.push_back(i);
    for (DWORD i : taken) TlsFree(i);
    return taken.size();
}

// Handles other than events and semaphores, and those.
struct SHandles {
    int other = 0;
    int sync = 0;
};
SHandles Handles() {
    const int all = testos::HandleCount();
    const int sync = testos::SyncHandleCount();
    EXPECT_GT(all, 0);
    EXPECT_GE(sync, 0);
    return {all - sync, sync};
}

// One round: load, optionally create and release an API object, unload. False on a failure.
bool Round(bool withInstance, const std::string& flow) {
    HMODULE dll = LoadLibraryA(ZV_TEST_SHARED_LIBRARY);
    if (dll == nullptr) return false;
    bool ok = true;
    if (withInstance) {
        auto create =
            reinterpret_cast<CreateMdApiFn>(reinterpret_cast<void*>(GetProcAddress(dll, kCreateMdApi)));
        ZorvantaAPI::CMdApi* api = create != nullptr ? create(flow.c_str(), false, false) : nullptr;
        if (api != nullptr) api->Release();
        ok = api != nullptr;
    }
    return FreeLibrary(dll) != 0 && ok;
}

class DllReloadTest : public ::testing::TestWithParam<bool> {};

TEST_P(DllReloadTest, ManyRoundsKeepTlsIndexesAndHandles) {
    const bool withInstance = GetParam();
    char tmp[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof tmp, tmp), 0u);
    const std::string flow = std::string(tmp) + "zv_reload_" + std::to_string(plat::ProcessId()) + "\\";
    ASSERT_TRUE(CreateDirectoryA(flow.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);

    ASSERT_TRUE(Round(withInstance, flow));
    const size_t tls = FreeTlsIndexes();
    const SHandles first = Handles();
    const std::string handleTypes = testos::HandlesText();
    int syncSettled = -1;
    const int rounds = RoundsFor(withInstance);
    for (int i = 1; i < rounds; ++i) {
        ASSERT_TRUE(Round(withInstance, flow)) << "round " << i + 1;
        if (i % 1000 != 0) continue;
        // Early, with the round, so that a leak shows before it exhausts the process.
        ASSERT_EQ(FreeTlsIndexes(), tls) << "round " << i + 1;
        const SHandles now = Handles();
        EXPECT_EQ(now.other, first.other)
            << "round " << i + 1 << ": " << testos::HandlesText() << " after round 1: " << handleTypes;
        if (syncSettled < 0) {
            // One event or semaphore a round would be 1,000.
            EXPECT_LE(now.sync - first.sync, withInstance ? kOnceSync : 0)
                << "round " << i + 1 << ": " << testos::HandlesText() << " after round 1: " << handleTypes;
            syncSettled = now.sync;
        } else {
            EXPECT_EQ(now.sync, syncSettled) << "round " << i + 1 << ": " << testos::HandlesText();
        }
    }
    EXPECT_EQ(FreeTlsIndexes(), tls);
    const SHandles last = Handles();
    EXPECT_EQ(last.other, first.other) << testos::HandlesText();
    EXPECT_EQ(last.sync, syncSettled) << testos::HandlesText();
    std::printf(
        "%d rounds: %d handles besides %d events and semaphores after the first, %d of those after the "
        "last\n",
        rounds, first.other, first.sync, last.sync);
}

INSTANTIATE_TEST_SUITE_P(Rounds, DllReloadTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "WithInstance" : "LoadOnly";
                         });

}  // namespace
