/*
 * Turns the text typed into the palette into a list of actions and carries out the chosen one on
 * the window. rows() builds the items, keeps them in items_ and returns display rows whose ids
 * begin with the item's index; runItem reads that index back and hands the item to perform, which
 * dismisses the palette and then acts. So rows() has to run before runItem can find anything. The
 * window is held weakly, and once it is gone there are no rows and actions do nothing.
 */
#include "windows/CommandPalette.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "base/Text.hpp"
#include "design/AnimationTransaction.hpp"
#include "library/BookmarkStore.hpp"
#include "library/HistoryStore.hpp"
#include "library/InputResolution.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/CommandCategory.hpp"
#include "windows/CommandSymbol.hpp"
#include "windows/WindowEnvironment.hpp"

#include <charconv>

namespace quarn {

namespace {

// These limits keep one source from crowding out the others in a mixed list; the larger bookmark
// limit applies when "#" asks for bookmarks alone.
constexpr size_t kTabCap = 5;
constexpr int64_t kBookmarkLimit = 5;
constexpr int64_t kBookmarkModeLimit = 40;
constexpr int64_t kHistoryLimit = 5;

PaletteItem item(std::string symbol, std::string title, std::string subtitle, std::string trailing,
                 PaletteItem::Action action) {
    PaletteItem made;
    made.symbol = std::move(symbol);
    made.title = std::move(title);
    made.subtitle = std::move(subtitle);
    made.trailing = std::move(trailing);
    made.action = std::move(action);
    return made;
}

}  // namespace

// Pieces may come in any order and may sit inside a word: "page rel" matches "Reload Page View",
// while "page tab" does not, as "tab" is missing.
bool paletteMatches(std::string_view candidate, std::string_view query) {
    const auto folded = text::foldCase(candidate);
    size_t start = 0;
    // An empty query passes through once with an empty piece. Doubled blanks also yield empty
    // pieces, which are skipped; after the last piece, start becomes size + 1 and ends the loop.
    while (start <= query.size()) {
        auto end = query.find(' ', start);
        if (end == std::string_view::npos) end = query.size();
        const auto piece = query.substr(start, end - start);
        if (!piece.empty() && folded.find(text::foldCase(piece)) == std::string::npos) return false;
        start = end + 1;
    }
    return true;
}

std::vector<PaletteItem> makePaletteItems(std::string_view fieldText, const BrowserWindowState& window) {
    auto query = text::trimSpaces(fieldText);
    char mode = 0;
    if (!query.empty() && (query.front() == '>' || query.front() == '@' || query.front() == '#')) {
        mode = query.front();
        query = text::trimSpaces(query.substr(1));
    }
    const std::string q(query);
    std::vector<PaletteItem> items;

    if (mode == 0 || mode == '@') {
        // The cap holds only for a mixed search: an empty field and "@" list all matching tabs but
        // the selected one.
        const bool capped = mode == 0 && !q.empty();
        const auto selectedID = window.selectedTabID();
        const auto& workspaces = window.workspaces();
        size_t kept = 0;
        for (const auto& tab : window.tabs()) {
            if (tab->id == selectedID) continue;
            if (capped && kept == kTabCap) break;
            const auto title = tab->displayTitle();
            const auto& address = tab->url();
            if (!paletteMatches(title + " " + (address ? address->absoluteString() : std::string()), q)) continue;
            // Stays empty when the tab has no workspace or its id matches none of the window's.
            std::string workspaceName;
            if (const auto& workspaceID = tab->workspaceID()) {
                for (const auto& workspace : workspaces)
                    if (workspace.id == *workspaceID) workspaceName = workspace.name;
            }
            items.push_back(item("square.on.square", title, address ? address->host() : std::string(), workspaceName,
                                 PaletteItem::SelectTab{tab->id}));
            ++kept;
        }
        if (mode == '@') return items;
    }

    if (mode == 0 || mode == '>') {
        const auto overrides = window.environment.settings().shortcutOverrides;
        for (const auto command : allCommands()) {
            if (command == CommandID::commandPalette || !window.canPerformCommand(command)) continue;
            const auto commandTitle = title(command);
            const auto categoryTitle = title(category(command));
            // The category counts as well, so in English "history" also finds Back, whose category
            // is titled History.
            if (!paletteMatches(commandTitle + " " + categoryTitle, q)) continue;
            const auto shortcut = effectiveShortcut(command, overrides);
            items.push_back(item(std::string(symbol(command)), commandTitle, categoryTitle,
                                 shortcut ? shortcut->display() : std::string(), PaletteItem::RunCommand{command}));
        }
        for (const auto& workspace : window.workspaces()) {
            if (workspace.id == window.activeWorkspaceID() || !paletteMatches(workspace.name, q)) continue;
            items.push_back(item(workspace.symbol, trFormat("Switch to %s", {workspace.name}), tr("Workspace"), "",
                                 PaletteItem::SelectWorkspace{workspace.id}));
        }
        if (mode == '>') return items;
    }

    const auto& profile = *window.profile;
    // "#" with nothing after it still searches, with an empty query and the limit of 40; an empty
    // field without a prefix shows no bookmarks.
    if ((mode == '#' || !q.empty()) && profile.bookmarks) {
        for (const auto& bookmark : profile.bookmarks->search(q, mode == '#' ? kBookmarkModeLimit : kBookmarkLimit)) {
            const auto address = bookmark.url.value_or(std::string());
            items.push_back(item("bookmark.fill", bookmark.title, address, "", PaletteItem::OpenURL{address}));
        }
    }
    if (mode == '#') return items;

    // An empty field ends here with tabs, commands and workspaces; the sources below need typed
    // text.
    if (q.empty()) return items;

    // A private profile gets no history suggestions, even if it has a store.
    if (!profile.isPrivate && profile.history) {
        for (const auto& entry : profile.history->suggest(q, kHistoryLimit))
            items.push_back(item("clock", entry.title.empty() ? entry.url : entry.title, entry.url, "",
                                 PaletteItem::OpenURL{entry.url}));
    }

    const auto settings = window.environment.settings();
    const auto current = settings.searchEngine();
    const auto engines = settings.searchEngines();
    std::vector<SearchEngineTerms> keywords;
    keywords.reserve(engines.size());
    for (const auto& engine : engines) keywords.push_back({engine.shortcut, engine.urlTemplate});
    // The resolution only picks the row's look and kind of action; the action carries the typed
    // text, not the resolved address.
    if (auto resolved = resolveInput(q, {current.shortcut, current.urlTemplate}, keywords)) {
        if (resolved->kind == ResolvedInput::Kind::search)
            items.push_back(item("magnifyingglass", q, trFormat("Search with %s", {current.name}), "",
                                 PaletteItem::Search{q}));
        else
            items.push_back(item("globe", q, tr("Open address"), "", PaletteItem::OpenURL{q}));
    }
    return items;
}

// The leading index keeps ids distinct when two items share title and subtitle: item 3 may become
// "3|Back|History".
std::vector<VeruCommandItem> paletteRows(const std::vector<PaletteItem>& items) {
    std::vector<VeruCommandItem> rows;
    rows.reserve(items.size());
    for (size_t index = 0; index < items.size(); ++index) {
        const auto& source = items[index];
        rows.push_back({std::to_string(index) + "|" + source.title + "|" + source.subtitle, source.symbol, source.title,
                        source.subtitle, source.trailing});
    }
    return rows;
}

// Only the text before the first bar counts, so bars in a title do no harm: "12|Back" gives 12.
// "12x|Back" gives nothing, since parsing must use up all of "12x", and so does a number too large
// for size_t.
std::optional<size_t> paletteRowIndex(std::string_view rowID) {
    const auto digits = rowID.substr(0, rowID.find('|'));
    size_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return index;
}

CommandPalette::CommandPalette(std::weak_ptr<BrowserWindowState> window) : window_(std::move(window)) {}

// Without a window the old query stays, but the highlight still returns to the first row.
void CommandPalette::show() {
    if (auto window = window_.lock()) query = window->palettePrefill();
    selection = 0;
}

std::vector<VeruCommandItem> CommandPalette::rows() {
    auto window = window_.lock();
    items_ = window ? makePaletteItems(query, *window) : std::vector<PaletteItem>();
    return paletteRows(items_);
}

void CommandPalette::runItem(const VeruCommandItem& row) {
    const auto index = paletteRowIndex(row.id);
    if (!index || *index >= items_.size()) return;
    // perform may rebuild the rows; act on a copy.
    const auto chosen = items_[*index];
    perform(chosen);
}

void CommandPalette::perform(const PaletteItem& chosen) {
    dismiss();
    auto window = window_.lock();
    if (!window) return;
    std::visit(
        [&](const auto& action) {
            using A = std::decay_t<decltype(action)>;
            // The last branch serves both OpenURL and Search, which each carry their string in
            // text. A new kind of action without that field would not compile until it gets a
            // branch of its own.
            if constexpr (std::is_same_v<A, PaletteItem::RunCommand>) {
                window->performCommand(action.command);
            } else if constexpr (std::is_same_v<A, PaletteItem::SelectTab>) {
                // The tab may have been closed since the rows were built; then nothing is
                // selected.
                if (auto tab = window->findTab(action.tabID)) window->selectTab(tab);
            } else if constexpr (std::is_same_v<A, PaletteItem::SelectWorkspace>) {
                window->selectWorkspace(action.workspaceID);
            } else {
                // A blank tab (the start page) is reused; without a selected
                // tab openInput makes one itself.
                const auto selected = window->selectedTab();
                window->openInput(action.text, nullptr, selected && !selected->isBlank());
            }
        },
        chosen.action);
}

void CommandPalette::dismiss() {
    auto window = window_.lock();
    if (!window) return;
    withAnimation(MotionToken::standard, [&] { window->paletteVisible = false; });
    // Counting up gives a new value at each dismissal, which setting a flag to true twice would
    // not.
    window->pageFocusRequest = window->pageFocusRequest() + 1;
}

}  // namespace quarn
