// Test helper: a simulated front in a child process, the simfront program of the same build run
// with --control and driven through its standard input and output, so that the test process
// holds only the library's threads and handles and their counts can be compared before and
// after a long run. The child serves one front (full synchronisation, a moving market) and obeys
// the one-line commands of tools/simfront/control.h ("drop", "after <f>", "refuse 1|0",
// "silent 1|0", "noconnect 1|0", "badlogin <n>", "reset", "sessions"), each answered "ok ..."
// ("error" for an unknown one). The child ends when its input closes, which also happens when
// the test process dies.
//
// Thread-safety: one thread drives a CFrontProcess at a time.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/os/test_os.h"

namespace soaktest {

inline int ThreadCount() { return testos::ThreadCount(); }
inline int DescriptorCount() { return testos::HandleCount(); }
inline int SyncHandleCount() { return testos::SyncHandleCount(); }
inline std::string ThreadNames() { return testos::ThreadsText(); }
inline std::string DescriptorTargets() { return testos::HandlesText(); }

class CFrontProcess {
  public:
    CFrontProcess() = default;
    ~CFrontProcess() { Stop(); }
    CFrontProcess(const CFrontProcess&) = delete;
    CFrontProcess& operator=(const CFrontProcess&) = delete;

    // Starts the child and waits for its port. false when the child could not start.
    bool Start(double feedRateHz) {
        // simfront(.exe) of the same build: tools/simfront/ beside the tests' folder.
        const std::filesystem::path self(testos::ProgramPath());
        const std::filesystem::path program = self.parent_path().parent_path() / "tools" / "simfront" /
                                              ("simfront" + self.extension().string());
        child_ = testos::ChildStart(program.string(), {"--port", "0", "--rate", std::to_string(feedRateHz),
                                                       "--sync", "full", "--control"});
        std::string reply;
        if (child_ == nullptr || !testos::ChildReadLine(child_, &reply) || reply.rfind("PORT ", 0) != 0)
            return false;
        port_ = std::atoi(reply.c_str() + 5);
        return port_ > 0;
    }

    // Sends one command; the child's reply, "" when the child is gone.
    std::string Command(const std::string& command) {
        std::string reply;
        if (!testos::ChildWriteLine(child_, command) || !testos::ChildReadLine(child_, &reply)) return "";
        return reply;
    }

    int Port() const { return port_; }

    // Closes the child's input (it stops its front and ends) and waits for it (20 s at most).
    void Stop() {
        testos::ChildStop(child_, 20);
        child_ = nullptr;
    }

  private:
    testos::Child* child_ = nullptr;
    int port_ = 0;
};

}  // namespace soaktest
