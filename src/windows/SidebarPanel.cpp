/*
 * Keeps one table that ties each sidebar panel to its raw name and its untranslated title, and
 * derives the rest from it. The list of cases is copied out of the table at compile time, so the
 * order of the rows is also the order that enumCases hands out. Titles are translated at each
 * call.
 */
#include "windows/SidebarPanel.hpp"

#include "base/I18n.hpp"

#include <array>

namespace quarn {

namespace {

struct PanelRow {
    EnumCase<SidebarPanel> raw;
    const char* title;
};

constexpr PanelRow kPanels[] = {
    {{SidebarPanel::tabs, "tabs"}, "Tabs"},
    {{SidebarPanel::bookmarks, "bookmarks"}, "Bookmarks"},
    {{SidebarPanel::history, "history"}, "History"},
    {{SidebarPanel::readingList, "readingList"}, "Reading List"},
    {{SidebarPanel::devices, "devices"}, "Other Devices"},
    {{SidebarPanel::notes, "notes"}, "Notes"},
    {{SidebarPanel::sessions, "sessions"}, "Sessions"},
};

constexpr auto kPanelCases = [] {
    std::array<EnumCase<SidebarPanel>, std::size(kPanels)> cases{};
    for (size_t i = 0; i < cases.size(); ++i) cases[i] = kPanels[i].raw;
    return cases;
}();

}  // namespace

std::span<const EnumCase<SidebarPanel>> enumCases(SidebarPanel) {
    return kPanelCases;
}

std::string_view rawValue(SidebarPanel panel) {
    return enumText(panel);
}

std::optional<SidebarPanel> sidebarPanelFromRaw(std::string_view raw) {
    return enumFromText<SidebarPanel>(raw);
}

std::string title(SidebarPanel panel) {
    for (const auto& row : kPanels)
        if (row.raw.value == panel) return tr(row.title);
    // Reached only by a value that has no row in kPanels; the caller then gets an empty title.
    return {};
}

}  // namespace quarn
