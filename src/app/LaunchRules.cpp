/*
 * Small decisions taken around start-up, each a function without state of its own. Those that read
 * the environment or a setting get it as a parameter, so they can be called with made-up values.
 * Only the process age asks the system, through /proc and the boot clock. Input that cannot be
 * used is skipped, replaced by a default or answered with none.
 */
#include "app/LaunchRules.hpp"

#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace quarn::launch {

bool isTestHost(const std::function<const char*(const char*)>& environment) {
    // This variable counts when merely present, whatever its value; the other must be exactly "1".
    if (environment("XCTestConfigurationFilePath")) return true;
    const char* flag = environment("QRN_TEST_HOST");
    return flag && std::string_view(flag) == "1";
}

std::vector<Url> openURLs(std::string_view text) {
    std::vector<Url> urls;
    size_t start = 0;
    // The last piece ends at the text's size, which moves start one past it and ends the loop;
    // empty pieces, as in "a,,b", are skipped.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        if (!piece.empty())
            if (auto url = Url::parse(piece)) urls.push_back(std::move(*url));
        start = end + 1;
    }
    return urls;
}

std::vector<Url> acceptedHandedOverURLs(const std::vector<std::string>& addresses) {
    std::vector<Url> urls;
    for (const auto& address : addresses) {
        auto url = Url::parse(address);
        if (!url) continue;
        // The parser lower-cases the scheme.
        const std::string& scheme = url->scheme();
        // The scheme is a reference into the address, so it must be read before the address is
        // moved away.
        if (scheme == "http" || scheme == "https" || scheme == "file") urls.push_back(std::move(*url));
    }
    return urls;
}

std::optional<CommandID> featureCommand(std::string_view name) {
    static constexpr std::pair<std::string_view, CommandID> kFeatures[] = {
        {"constellation", CommandID::showConstellation},
        {"flow", CommandID::showFlow},
        {"canvas", CommandID::showCanvas},
        {"portal", CommandID::showPortal},
        {"orbit", CommandID::commandOrbit},
        {"palette", CommandID::commandPalette},
        {"focus", CommandID::toggleFocusMode},
        {"reader", CommandID::toggleReader},
        {"newtab", CommandID::newTab},
    };
    for (const auto& [feature, command] : kFeatures)
        if (feature == name) return command;
    return std::nullopt;
}

Scheduler::Duration featureDelay(std::optional<double> seconds) {
    // None, zero, negative, infinite and NaN all give 6 seconds; a finite 0.5 is kept.
    const double chosen = seconds && std::isfinite(*seconds) && *seconds > 0 ? *seconds : 6.0;
    return std::chrono::duration_cast<Scheduler::Duration>(std::chrono::duration<double>(chosen));
}

std::string launchTimeFileText(long long milliseconds) {
    return "{\"launchToFirstWindowMs\": " + std::to_string(milliseconds) + "}\n";
}

std::optional<long long> millisecondsSinceProcessStart() {
    // Field 22 of /proc/self/stat: the start time in clock ticks since boot.
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // The command name stands in parentheses and may itself hold spaces or ")", so only the last
    // ")" is sure to end it.
    const size_t commandEnd = line.rfind(')');
    if (commandEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(commandEnd + 2));
    std::string field;
    unsigned long long startTicks = 0;
    // The text after the command starts with field 3.
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field)) return std::nullopt;
        if (index == 22) startTicks = std::stoull(field);
    }
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    // This clock also counts time spent suspended, as the start time does; CLOCK_MONOTONIC would
    // come out too small after a sleep.
    timespec now{};
    if (ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
    // With 100 ticks a second, 250000 ticks is a start at 2500 s; at 2501.25 s of uptime the
    // result is 1250 ms.
    const double start = static_cast<double>(startTicks) / static_cast<double>(ticksPerSecond);
    const double elapsed = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - start;
    if (elapsed < 0) return std::nullopt;
    return static_cast<long long>(elapsed * 1000);
}

}  // namespace quarn::launch
