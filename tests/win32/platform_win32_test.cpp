// Windows platform layer: what only the Windows implementation has to get right. The named lock's
// claim belongs to its handle (not to the thread that took it) and is freed when its process dies
// (an abandoned mutex counts as acquired); a datagram longer than the buffer is reported cut;
// connects report a refusal and keep the socket's mode; an accepted socket is blocking. Built on
// Windows only; the child process is this program itself, run on one test by name.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/platform/net.h"
#include "support/platform/platform.h"
#include "support/platform/win32_handle.h"

namespace {

constexpr DWORD kEventWaitMs = 30000;
const char kHoldEnv[] = "ZV_WIN32_TEST_HOLD";    // the lock name the child takes
const char kReadyEnv[] = "ZV_WIN32_TEST_READY";  // the event the child sets once it holds it

std::string UniqueName(const char* what) {
    return std::string("zvwin32test_") + what + "_" + std::to_string(plat::ProcessId());
}

// The child's part: runs only when the parent started this program with the two variables.
TEST(Win32NamedLockChild, HoldsUntilKilled) {
    const char* name = std::getenv(kHoldEnv);
    const char* ready = std::getenv(kReadyEnv);
    if (name == nullptr || ready == nullptr) GTEST_SKIP() << "the child side of HeldByDeadProcessIsFree";
    plat::NamedLock* l = plat::NamedLockOpen(nullptr, name);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(plat::NamedLockTry(l), 1);
    HANDLE e = OpenEventA(EVENT_MODIFY_STATE, FALSE, ready);
    ASSERT_NE(e, nullptr);
    SetEvent(e);
    Sleep(INFINITE);  // killed by the parent while holding the claim
}

TEST(Win32NamedLock, HeldByDeadProcessIsFree) {
    const std::string name = UniqueName("slot");
    const std::string ready = UniqueName("ready");
    plat::detail::WinHandle readyEvent(CreateEventA(nullptr, TRUE, FALSE, ready.c_str()));
    ASSERT_TRUE(readyEvent);
    SetEnvironmentVariableA(kHoldEnv, name.c_str());
    SetEnvironmentVariableA(kReadyEnv, ready.c_str());
    char exe[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, exe, sizeof exe), 0u);
    std::string cmd = std::string("\"") + exe + "\" --gtest_filter=Win32NamedLockChild.HoldsUntilKilled";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const BOOL started =
        CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA(kHoldEnv, nullptr);
    SetEnvironmentVariableA(kReadyEnv, nullptr);
    ASSERT_TRUE(started);
    plat::detail::WinHandle process(pi.hProcess);
    plat::detail::WinHandle thread(pi.hThread);
    HANDLE either[2] = {readyEvent.Get(), process.Get()};
    ASSERT_EQ(WaitForMultipleObjects(2, either, FALSE, kEventWaitMs), WAIT_OBJECT_0) << "child never held it";

    plat::NamedLock* l = plat::NamedLockOpen(nullptr, name.c_str());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(plat::NamedLockTry(l), 0) << "held by the living child";
    ASSERT_TRUE(TerminateProcess(process.Get(), 9));
    ASSERT_EQ(WaitForSingleObject(process.Get(), kEventWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(plat::NamedLockTry(l), 1) << "the dead child's claim is free again";
    EXPECT_TRUE(plat::NamedLockUnlock(l));
    plat::NamedLockClose(l);
}

TEST(Win32NamedLock, ClaimBelongsToTheHandleNotToItsThread) {
    const std::string name = UniqueName("handle");
    plat::NamedLock* first = plat::NamedLockOpen(nullptr, name.c_str());
    plat::NamedLock* second = plat::NamedLockOpen(nullptr, name.c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    int taken = -2;
    std::thread([&] { taken = plat::NamedLockTry(first); }).join();  // that thread is gone now
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(plat::NamedLockTry(second), 0) << "still held after the taking thread ended";
    EXPECT_EQ(plat::NamedLockTry(first), 1) << "a held handle tried again keeps its one claim";

    std::atomic<int> locked{-2};
    std::thread waiter([&] { locked = plat::NamedLockLock(second); });
    EXPECT_TRUE(plat::NamedLockUnlock(first)) << "released from another thread than the one that took it";
    waiter.join();
    EXPECT_EQ(locked.load(), 1);
    EXPECT_EQ(plat::NamedLockTry(first), 0);
    plat::NamedLockClose(second);  // closing releases the claim
    EXPECT_EQ(plat::NamedLockTry(first), 1);
    plat::NamedLockClose(first);
}

// The watch is on the file's directory (an open file cannot lose its name here): it fires for the
// file's deletion, and stays quiet while nothing in its own directory changes.
TEST(Win32FileWatch, FiresForADeletionInTheFilesDirectory) {
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    const std::string dir = std::string(temp) + UniqueName("watch");
    ASSERT_EQ(plat::MakeDirectory(dir.c_str(), nullptr), 0);
    const std::string file = dir + "/a.log";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const int watch = plat::FileWatchOpen(file.c_str());
    ASSERT_GE(watch, 0);
    EXPECT_FALSE(plat::FileWatchFired(watch)) << "nothing changed yet";
    ASSERT_TRUE(plat::FileRemove(file.c_str()));
    // The directory notice comes on the system's own time: wait for it, then ask.
    const HANDLE notice = reinterpret_cast<HANDLE>(static_cast<intptr_t>(watch));
    EXPECT_EQ(WaitForSingleObject(notice, kEventWaitMs), WAIT_OBJECT_0) << "no notice of the deletion";
    EXPECT_TRUE(plat::FileWatchFired(watch)) << "the deletion";
    plat::FileWatchClose(watch);
    EXPECT_TRUE(RemoveDirectoryA(dir.c_str()));
}

plat::SockAddrV4 Loopback(uint16_t port) {
    plat::SockAddrV4 a{0, port};
    EXPECT_TRUE(plat::ParseIPv4("127.0.0.1", &a.ip));
    return a;
}

TEST(Win32Socket, LongDatagramIsReportedCutAndTheSocketGoesOn) {
    plat::SocketHandle rx = plat::SocketCreateUdp();
    plat::SocketHandle tx = plat::SocketCreateUdp();
    ASSERT_TRUE(plat::SocketBind(rx, Loopback(0)));
    plat::SockAddrV4 to{0, 0};
    ASSERT_TRUE(plat::SocketLocalName(rx, &to));
    std::string big(1000, 'b');
    big[0] = 'F';
    ASSERT_EQ(plat::SocketSendTo(tx, big.data(), big.size(), to), 1000);
    ASSERT_EQ(plat::SocketSendTo(tx, "next", 4, to), 4);
    ASSERT_EQ(plat::SocketWait(rx, false, kEventWaitMs), 1);
    char buf[100];
    size_t full = 0;
    EXPECT_EQ(plat::SocketReceiveFrom(rx, buf, sizeof buf, nullptr, &full), 100);
    EXPECT_GT(full, sizeof buf) << "cut, although the system does not tell by how much";
    EXPECT_EQ(buf[0], 'F');
    ASSERT_EQ(plat::SocketWait(rx, false, kEventWaitMs), 1);
    EXPECT_EQ(plat::SocketReceiveFrom(rx, buf, sizeof buf, nullptr, &full), 4);
    EXPECT_EQ(full, 4u);
    EXPECT_EQ(std::string(buf, 4), "next");
    plat::SocketClose(rx);
    plat::SocketClose(tx);
}

TEST(Win32Socket, ConnectReportsRefusalAndKeepsTheMode) {
    plat::SocketHandle listener = plat::SocketCreateTcp();
    ASSERT_TRUE(plat::SocketBind(listener, Loopback(0)));
    plat::SockAddrV4 addr{0, 0};
    ASSERT_TRUE(plat::SocketLocalName(listener, &addr));
    plat::SocketClose(listener);  // nobody listens on addr now
    plat::SocketHandle refused = plat::SocketCreateTcp();
    EXPECT_EQ(plat::SocketConnect(refused, addr, 20000), plat::kWsaConnRefused);
    plat::SocketClose(refused);

    listener = plat::SocketCreateTcp();
    ASSERT_TRUE(plat::SocketBind(listener, Loopback(0)));
    ASSERT_TRUE(plat::SocketLocalName(listener, &addr));
    ASSERT_TRUE(plat::SocketListen(listener, 4));
    ASSERT_TRUE(plat::SocketSetBlocking(listener, false));
    plat::SocketHandle client = plat::SocketCreateTcp();
    ASSERT_TRUE(plat::SocketSetBlocking(client, false));
    EXPECT_EQ(plat::SocketConnect(client, addr, 20000), plat::kNetOk);
    ASSERT_EQ(plat::SocketWait(listener, false, kEventWaitMs), 1);
    plat::SocketHandle accepted = plat::SocketAccept(listener, nullptr);
    ASSERT_NE(accepted, plat::kInvalidSocket);

    // Were the client blocking now, the receive would wait: a byte after the time-out ends it.
    plat::detail::WinHandle received(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread rescuer([&] {
        if (WaitForSingleObject(received.Get(), kEventWaitMs) == WAIT_TIMEOUT)
            plat::SocketSend(accepted, "r", 1);
    });
    char c = 0;
    EXPECT_EQ(plat::SocketReceive(client, &c, 1), -1) << "still non-blocking after the connect";
    EXPECT_EQ(plat::NetLastError(), plat::kWsaWouldBlock);
    SetEvent(received.Get());
    rescuer.join();

    std::thread sender([&] {
        Sleep(200);  // lets the receive below start first; it must wait for the byte
        plat::SocketSend(client, "z", 1);
    });
    EXPECT_EQ(plat::SocketReceive(accepted, &c, 1), 1)
        << "accepted from a non-blocking listener, yet blocking";
    EXPECT_EQ(c, 'z');
    sender.join();
    plat::SocketClose(accepted);
    plat::SocketClose(client);
    plat::SocketClose(listener);
}

}  // namespace
