/*
 * One table ties the menu categories to their raw names and English titles, and the functions
 * below answer from it. A new category needs a row here; the order of the rows is free, since
 * title searches by value.
 */
#include "windows/CommandCategory.hpp"

#include "base/I18n.hpp"

namespace quarn {

namespace {

struct CategoryRow {
    EnumCase<CommandCategory> raw;
    const char* title;
};

constexpr CategoryRow kCategories[] = {
    {{CommandCategory::file, "file"}, "File"},
    {{CommandCategory::edit, "edit"}, "Edit"},
    {{CommandCategory::view, "view"}, "View"},
    {{CommandCategory::navigation, "navigation"}, "History"},
    {{CommandCategory::tabs, "tabs"}, "Tabs"},
    {{CommandCategory::bookmarks, "bookmarks"}, "Bookmarks"},
    {{CommandCategory::tools, "tools"}, "Tools"},
    {{CommandCategory::window, "window"}, "Window"},
};

// Copies the raw column out at compile time, so the span handed out by enumCases points at static
// storage and stays valid.
constexpr auto kCategoryCases = [] {
    std::array<EnumCase<CommandCategory>, std::size(kCategories)> cases{};
    for (size_t i = 0; i < cases.size(); ++i) cases[i] = kCategories[i].raw;
    return cases;
}();

}  // namespace

std::span<const EnumCase<CommandCategory>> enumCases(CommandCategory) {
    return kCategoryCases;
}

std::string_view rawValue(CommandCategory category) {
    return enumText(category);
}

std::optional<CommandCategory> commandCategoryFromRaw(std::string_view raw) {
    return enumFromText<CommandCategory>(raw);
}

std::string title(CommandCategory category) {
    for (const auto& row : kCategories)
        if (row.raw.value == category) return tr(row.title);
    // Reached only by a value that has no row.
    return {};
}

}  // namespace quarn
