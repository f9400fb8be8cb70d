/*
 * Edits the custom engines and the chosen engine id in the settings record the caller passes. add
 * checks nothing itself, so canAdd has to be asked first. remove leaves the chosen id alone, so
 * resetChoiceAfterRemoval has to follow with the same id, or the settings could name an engine
 * that is gone.
 */
#include "search/CustomSearchEngines.hpp"

#include "base/Text.hpp"
#include "base/Uuid.hpp"

#include <algorithm>

namespace quarn::customSearchEngines {

std::string storedShortcut(std::string_view typed) {
    const std::string lowered = text::toLower(typed);
    return std::string(text::trimSpaces(lowered));
}

bool canAdd(const AppSettings& settings, const SearchEngine& draft) {
    if (!draft.isValid()) return false;
    if (text::trimSpaces(draft.shortcut).empty()) return false;
    // The draft is compared in the form add stores: a typed " GH " becomes "gh" and clashes with
    // an engine that has "gh".
    const std::string shortcut = storedShortcut(draft.shortcut);
    return std::ranges::none_of(settings.searchEngines(),
                                [&](const SearchEngine& engine) { return engine.shortcut == shortcut; });
}

SearchEngine add(AppSettings& settings, const SearchEngine& draft) {
    // The random part keeps engines with equal names apart, since removal goes by id alone.
    SearchEngine engine{.id = "custom-" + Uuid::random().toString(),
                        .name = draft.name,
                        .urlTemplate = draft.urlTemplate,
                        .shortcut = storedShortcut(draft.shortcut)};
    settings.customSearchEngines.push_back(engine);
    return engine;
}

void remove(AppSettings& settings, const std::string& id) {
    std::erase_if(settings.customSearchEngines, [&](const SearchEngine& engine) { return engine.id == id; });
}

bool resetChoiceAfterRemoval(AppSettings& settings, const std::string& id) {
    if (settings.searchEngineID != id) return false;
    settings.searchEngineID = AppSettings::builtInSearchEngines().front().id;
    return true;
}

}  // namespace quarn::customSearchEngines
