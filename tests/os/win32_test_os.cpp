// The tests' view of Windows: named locks are named mutexes and leave no file behind.
#include <stdlib.h>

#include "tests/os/test_os.h"

namespace testos {

std::string NamedLockFile(const std::string& dir, const std::string& name) {
    (void)dir;
    (void)name;
    return std::string();
}

void SetEnv(const char* name, const char* value) {
    // The C runtime's copy of the environment is the one getenv reads.
    _putenv_s(name, value != nullptr ? value : "");
}

const char* WhyNotPosix() { return "Windows"; }

}  // namespace testos
