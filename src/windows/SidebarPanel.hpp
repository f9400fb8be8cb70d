#pragma once

#include "base/Json.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarn {

// The panels the sidebar of a window can show, in display order.
enum class SidebarPanel { tabs, bookmarks, history, readingList, devices, notes, sessions };

// Every panel, in display order.
std::span<const EnumCase<SidebarPanel>> enumCases(SidebarPanel);

// The case name ("readingList"); a panel's identity.
std::string_view rawValue(SidebarPanel panel);
// The panel named exactly by `raw`, or nothing.
std::optional<SidebarPanel> sidebarPanelFromRaw(std::string_view raw);

// The localized title ("Reading List").
std::string title(SidebarPanel panel);

}  // namespace quarn
