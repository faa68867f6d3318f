// The library's private random generator of platform.h: a Mersenne twister
// of its own, so the host program's rand/srand sequence is left alone. No OS
// call: the seed comes from std::random_device (the system's random source on
// every platform the library builds for), so one file serves all of them.
#include <mutex>
#include <random>

#include "support/platform/platform.h"

namespace plat {

namespace {

struct Generator {
  std::mutex m;
  std::mt19937 engine;  // guarded by m
  Generator() {
    uint32_t seed;
    try {
      std::random_device rd;
      seed = rd();
    } catch (...) {  // no entropy source: time and pid still differ per run
      seed = static_cast<uint32_t>(TickUs()) ^ (ProcessId() << 16);
    }
    engine.seed(seed);
  }
};

Generator& TheGenerator() {
  static Generator g;  // built on first use, thread-safe
  return g;
}

}  // namespace

void RandomSeed(uint32_t seed) {
  Generator& g = TheGenerator();
  std::lock_guard<std::mutex> lk(g.m);
  g.engine.seed(seed);
}

uint32_t Random32() {
  Generator& g = TheGenerator();
  std::lock_guard<std::mutex> lk(g.m);
  return static_cast<uint32_t>(g.engine());
}

uint32_t RandomBelow(uint32_t n) {
  if (n == 0) return 0;
  Generator& g = TheGenerator();
  std::lock_guard<std::mutex> lk(g.m);
  return std::uniform_int_distribution<uint32_t>(0, n - 1)(g.engine);
}

}  // namespace plat
