/*
 * Computes edits of a workspace list without touching the list passed in: each edit returns a
 * changed copy, or nothing when it does not apply. Edits within one workspace share a helper that
 * finds it by id and changes it in the copy, while moving and removing handle the list themselves.
 * An edit takes effect only when the caller applies the returned list.
 */
#include "windows/presenters/WorkspaceEdits.hpp"

#include "base/I18n.hpp"

#include <algorithm>
#include <array>

namespace quarn {

namespace {

// The size is written out, so it must change with the entries: one too few would leave an empty
// symbol at the end.
constexpr std::array<std::string_view, 15> kIconSymbols = {
    "person",         "books.vertical", "hammer",     "briefcase", "house",
    "graduationcap",  "chart.line.uptrend.xyaxis",    "cart",      "airplane",
    "gamecontroller", "music.note",     "heart",      "leaf",      "star",
    "square.stack.3d.up",
};

std::optional<size_t> indexOf(const std::vector<Workspace>& list, const Uuid& id) {
    auto found = std::ranges::find(list, id, &Workspace::id);
    if (found == list.end()) return std::nullopt;
    return static_cast<size_t>(found - list.begin());
}

// Strips only spaces and tabs, and returns a view into the caller's text. For " My Work " first is
// 1 and last is 7, which keeps 7 characters.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// A found workspace always yields a list, even if the change left it as it was.
template <class Change>
std::optional<std::vector<Workspace>> changed(const std::vector<Workspace>& list, const Uuid& id, Change change) {
    auto index = indexOf(list, id);
    if (!index) return std::nullopt;
    auto copy = list;
    change(copy[*index]);
    return copy;
}

}  // namespace

std::span<const std::string_view> WorkspaceEdits::iconSymbols() { return kIconSymbols; }

std::string WorkspaceEdits::colorTitle(int number) {
    std::string title = tr("Color %d");
    // The number is put in after translation, so a translated title may place it anywhere; one
    // without the mark is returned as it is.
    if (auto at = title.find("%d"); at != std::string::npos) title.replace(at, 2, std::to_string(number));
    return title;
}

std::optional<std::vector<Workspace>> WorkspaceEdits::rename(const std::vector<Workspace>& list, const Uuid& id,
                                                             std::string_view draft) {
    const std::string_view name = trimmed(draft);
    if (name.empty()) return std::nullopt;
    return changed(list, id, [&](Workspace& workspace) { workspace.name = std::string(name); });
}

std::optional<std::vector<Workspace>> WorkspaceEdits::setSymbol(const std::vector<Workspace>& list, const Uuid& id,
                                                                std::string_view symbol) {
    return changed(list, id, [&](Workspace& workspace) { workspace.symbol = std::string(symbol); });
}

std::optional<std::vector<Workspace>> WorkspaceEdits::setColor(const std::vector<Workspace>& list, const Uuid& id,
                                                               int colorIndex) {
    return changed(list, id, [&](Workspace& workspace) { workspace.colorIndex = colorIndex; });
}

std::optional<std::vector<Workspace>> WorkspaceEdits::move(const std::vector<Workspace>& list, const Uuid& id,
                                                           int offset) {
    auto index = indexOf(list, id);
    if (!index) return std::nullopt;
    // Signed arithmetic lets the first workspace moved by -1 reach -1 and be refused; an unsigned
    // index would wrap around.
    const auto target = static_cast<long long>(*index) + offset;
    if (target < 0 || target >= static_cast<long long>(list.size())) return std::nullopt;
    auto copy = list;
    // An exchange, not a shift: the workspaces between the two places would keep theirs.
    std::swap(copy[*index], copy[static_cast<size_t>(target)]);
    return copy;
}

std::optional<std::vector<Workspace>> WorkspaceEdits::remove(const std::vector<Workspace>& list, const Uuid& id) {
    if (!canDelete(list) || !indexOf(list, id)) return std::nullopt;
    auto copy = list;
    std::erase_if(copy, [&](const Workspace& workspace) { return workspace.id == id; });
    // Every entry with the id is erased, so a list of two entries sharing it would end up empty;
    // that is refused too.
    if (copy.empty()) return std::nullopt;
    return copy;
}

std::optional<std::vector<Workspace>> WorkspaceEdits::removeFavorite(const std::vector<Workspace>& list,
                                                                     const Uuid& workspaceID, const Uuid& favoriteID) {
    return changed(list, workspaceID, [&](Workspace& workspace) {
        std::erase_if(workspace.favorites, [&](const WorkspaceFavorite& favorite) { return favorite.id == favoriteID; });
    });
}

// True exactly when moving by -1 would return a list; an unknown id gives false.
bool WorkspaceEdits::canMoveLeft(const std::vector<Workspace>& list, const Uuid& id) {
    auto index = indexOf(list, id);
    return index && *index > 0;
}

bool WorkspaceEdits::canMoveRight(const std::vector<Workspace>& list, const Uuid& id) {
    auto index = indexOf(list, id);
    return index && *index + 1 < list.size();
}

// Removal checks this as well, so the menu entry and the edit follow the same rule.
bool WorkspaceEdits::canDelete(const std::vector<Workspace>& list) { return list.size() >= 2; }

}  // namespace quarn
