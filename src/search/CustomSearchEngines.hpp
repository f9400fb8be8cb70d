#pragma once

#include "app/AppSettings.hpp"
#include "search/SearchEngine.hpp"

#include <string>
#include <string_view>

namespace quarn {

// Adding and removing the user's own search engines in the settings record.
namespace customSearchEngines {

// The shortcut as it is stored: lower-cased, then blanks and tabs trimmed at
// both ends (line breaks stay).
std::string storedShortcut(std::string_view typed);

// Whether the draft may be added: it is a valid engine, its trimmed shortcut
// is not empty, and no selectable engine already has the shortcut it would be
// stored with (exact comparison).
bool canAdd(const AppSettings& settings, const SearchEngine& draft);

// Appends the draft as a new engine: id "custom-" and a new upper-case UUID,
// name and template as typed, the stored form of the shortcut. The chosen
// engine stays. Returns the new engine.
SearchEngine add(AppSettings& settings, const SearchEngine& draft);

// Drops every custom engine with this id, keeping the others in order.
void remove(AppSettings& settings, const std::string& id);

// After a removal: the chosen engine, when it was the removed one, becomes
// the built-in Quarn Search. Returns whether it did.
bool resetChoiceAfterRemoval(AppSettings& settings, const std::string& id);

}  // namespace customSearchEngines

}  // namespace quarn
