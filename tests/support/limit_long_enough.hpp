// Test helper: a time limit long enough for a run to prove something. A run whose child is given
// up at a short limit proves nothing about what the child does later when a loaded machine passed
// the limit before the child got that far (it may not even have started). The run is tried again
// with ever longer limits instead of one long limit that every run of the test would wait out.
#pragma once

#include <chrono>

namespace dhtest {

// Runs `run` with ever longer time limits, from 300 ms up to 9.6 s, until `gotFarEnough()` holds
// after it; returns the last limit. None of the limits is whole seconds.
template <class Run, class GotFarEnough>
std::chrono::milliseconds withLimitLongEnough(Run run, GotFarEnough gotFarEnough) {
  std::chrono::milliseconds limit(300);
  for (;; limit *= 2) {
    run(limit);
    if (gotFarEnough() || limit >= std::chrono::milliseconds(9600)) return limit;
  }
}

}  // namespace dhtest
