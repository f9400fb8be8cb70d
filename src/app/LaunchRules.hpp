#pragma once

#include "base/Scheduler.hpp"
#include "base/Url.hpp"
#include "windows/CommandID.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The small rules of the application's start-up, apart from the platform.
namespace launch {

// A test host runs with XCTestConfigurationFilePath (any value) or QRN_TEST_HOST=1.
bool isTestHost(const std::function<const char*(const char*)>& environment);

// The QRNOpenURLs text split at every comma; empty pieces and pieces that do
// not parse (untrimmed) are dropped.
std::vector<Url> openURLs(std::string_view text);

// The addresses handed over by the system that the application opens: those
// whose scheme, in any case, is http, https or file, in their order.
std::vector<Url> acceptedHandedOverURLs(const std::vector<std::string>& addresses);

// The command a QRNVeru feature name runs (exact names only).
std::optional<CommandID> featureCommand(std::string_view name);

// QRNVeruDelay when greater than 0, else 6 seconds.
Scheduler::Duration featureDelay(std::optional<double> seconds);

// The bytes of perf-launch.json.
std::string launchTimeFileText(long long milliseconds);

// Whole milliseconds since this process started; nothing when the kernel does not say.
std::optional<long long> millisecondsSinceProcessStart();

}  // namespace launch

}  // namespace quarn
