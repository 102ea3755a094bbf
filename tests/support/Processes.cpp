/*
 * Finds processes by an exact environment entry through the Linux /proc tree.
 * processesWithEnvironment scans once. processesLeftWithEnvironment repeats that scan every 20 ms
 * until nothing matches or the time is up, then returns the last list.
 */
#include "support/Processes.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace sorvane::test {

std::vector<pid_t> processesWithEnvironment(const std::string& entry) {
    std::vector<pid_t> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
         it.increment(error)) {
        const auto name = it->path().filename().string();
        // Only all-digit names under /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream environment(it->path() / "environ", std::ios::binary);
        bool holds = false;
        // environ holds NUL-separated entries; a process that cannot be read gives no match.
        for (std::string variable; !holds && std::getline(environment, variable, '\0');)
            holds = variable == entry;
        if (!holds) continue;
        std::ifstream stat(it->path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The command name in parentheses may itself hold ')', so the last one is used; the state
        // letter follows ") ".
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') continue;
        found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

std::vector<pid_t> processesLeftWithEnvironment(const std::string& entry,
                                                std::chrono::milliseconds patience) {
    const auto limit = std::chrono::steady_clock::now() + patience;
    auto found = processesWithEnvironment(entry);
    // An empty first scan returns at once, without sleeping.
    while (!found.empty() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        found = processesWithEnvironment(entry);
    }
    return found;
}

} // namespace sorvane::test
