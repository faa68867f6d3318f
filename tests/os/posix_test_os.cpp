// The tests' view of a POSIX system: named locks are files "<dir>/<name>.lock".
#include <stdlib.h>
#include <unistd.h>

#include "tests/os/test_os.h"

namespace testos {

std::string NamedLockFile(const std::string& dir, const std::string& name) {
    return dir + "/" + name + ".lock";
}

void SetEnv(const char* name, const char* value) {
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
}

const char* WhyNotPosix() { return nullptr; }

}  // namespace testos
