// The control commands of control.h.
#include "tools/simfront/control.h"

#include <cstdlib>

namespace simfront {

std::string Control(SimFront& front, const std::string& command) {
    if (command == "drop") {
        front.DropLinks();
        return "ok";
    }
    if (command.rfind("after ", 0) == 0) {
        front.Faults().DropAfterFunction(std::atoi(command.c_str() + 6));
        return "ok";
    }
    if (command == "refuse 1" || command == "refuse 0")
        return front.RefuseConnections(command == "refuse 1") ? "ok" : "error";
    if (command == "silent 1" || command == "silent 0") {
        front.Faults().SetSilent(command == "silent 1");
        return "ok";
    }
    if (command == "noconnect 1" || command == "noconnect 0") {
        front.Faults().SetDropOnConnect(command == "noconnect 1");
        return "ok";
    }
    if (command.rfind("badlogin ", 0) == 0) {
        front.Faults().RefuseLogins(std::atoi(command.c_str() + 9), 1001, "soak: login refused");
        return "ok";
    }
    if (command == "reset") {
        front.Faults().Reset();
        return "ok";
    }
    if (command == "sessions") return "ok " + std::to_string(front.SessionCount());
    return "error";
}

}  // namespace simfront
