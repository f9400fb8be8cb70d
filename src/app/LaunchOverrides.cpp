/*
 * Splits the command line in one pass, then fills the gaps from the environment, so an argument
 * wins over a variable.
 */
#include "app/LaunchOverrides.hpp"

namespace quarn {

LaunchArguments parseLaunchArguments(const std::vector<std::string>& argv,
                                     const std::function<const char*(const char*)>& environment) {
    LaunchArguments result;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& argument = argv[i];
        const bool isOverride = i > 0 && argument.size() > 4 && argument.starts_with("-QRN");
        if (!isOverride) {
            result.remaining.push_back(argument);
            continue;
        }
        // The next argument is the value even if it starts with "-QRN" itself; a repeated key
        // keeps its last value.
        if (i + 1 < argv.size()) result.overrides.insert_or_assign(argument.substr(1), argv[i + 1]);
        ++i;
    }
    for (const char* key : kLaunchOverrideKeys) {
        if (result.overrides.contains(key)) continue;
        if (const char* value = environment(key)) result.overrides.emplace(key, value);
    }
    return result;
}

}  // namespace quarn
