#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sorvane::test {

// Live processes (zombies left out) whose environment holds `entry` exactly, such
// as "HOME=/tmp/…": the way a test finds what a run left behind, wherever it was
// reparented to.
std::vector<pid_t> processesWithEnvironment(const std::string& entry);

// The same, asked again until none is left or `patience` has passed: a killed
// process takes a moment to go, longer on a busy machine. The default stays well
// short of the 30-second sleeps the tests leave behind when a run fails to end them.
std::vector<pid_t>
processesLeftWithEnvironment(const std::string& entry,
                             std::chrono::milliseconds patience = std::chrono::seconds(10));

} // namespace sorvane::test
