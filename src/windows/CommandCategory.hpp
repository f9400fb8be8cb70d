#pragma once

#include "base/Json.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarn {

// The menu a command belongs to. `window` holds no command.
enum class CommandCategory { file, edit, view, navigation, tabs, bookmarks, tools, window };

std::span<const EnumCase<CommandCategory>> enumCases(CommandCategory);

// The case name ("navigation").
std::string_view rawValue(CommandCategory category);
// The category named exactly by `raw`, or nothing.
std::optional<CommandCategory> commandCategoryFromRaw(std::string_view raw);

// The localized menu title ("History" for navigation).
std::string title(CommandCategory category);

}  // namespace quarn
