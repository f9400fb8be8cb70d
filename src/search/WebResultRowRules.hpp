#pragma once

#include "base/Dates.hpp"
#include "search/SearchActions.hpp"
#include "search/WebResult.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// What the row of one web result shows and offers, apart from drawing it.
namespace WebResultRowRules {

// The source line under the domain: the host, then up to three path components
// joined by " › ". An address that does not parse, or has no host, is shown as
// received; query and fragment never are.
std::string breadcrumb(std::string_view url);

// The published date and " — " in front of the snippet, or nothing.
std::string datePrefix(const std::optional<std::string>& publishedDate, Date now);

// Where clicking the title goes: the result's address when it may be opened.
std::optional<Url> openAddress(const WebResult& result);

// One entry of the row's context menu; a divider has no command.
struct MenuItem {
    enum class Command { open, openInNewTab, openInBackgroundTab, copyLink, share, addToReadingList };

    std::optional<Command> command;  // none: a divider
    std::string title;               // translated

    bool operator==(const MenuItem&) const = default;
};

// The context menu of a result: nothing when its address is unusable; the
// reading-list entry only when the page offers that action.
std::vector<MenuItem> resultMenu(const WebResult& result, const SearchActions& actions);

// Runs a menu command. `copyText` puts text on the clipboard.
void perform(MenuItem::Command command, const WebResult& result, const SearchActions& actions,
             const std::function<void(const std::string&)>& copyText);

// A stable name for the command, usable as an action name ("open-in-new-tab").
std::string_view actionName(MenuItem::Command command);

}  // namespace WebResultRowRules

}  // namespace quarn
