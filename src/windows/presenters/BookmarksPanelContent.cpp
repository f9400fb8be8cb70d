#include "windows/presenters/BookmarksPanelContent.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "base/Url.hpp"
#include "library/BookmarkStore.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

#include <functional>

namespace quarn {

namespace {

void raiseRevision(BrowserWindowState& state) { state.bookmarksRevision = state.bookmarksRevision() + 1; }

std::optional<Url> addressOf(const Bookmark& bookmark) {
    if (!bookmark.url) return std::nullopt;
    return Url::parse(*bookmark.url);
}

// What a row shows, as the content of its keyed row: a 64-bit digest of the
// text, held in the string itself. A tree keys every bookmark at its first
// opening, and the texts themselves would be megabytes of fresh memory.
std::string digestOf(std::string_view text) {
    const uint64_t digest = std::hash<std::string_view>{}(text);
    return std::string(reinterpret_cast<const char*>(&digest), sizeof digest);
}

// "#work #docs": the tags as a row's second line shows them, appended as a line of its own.
void appendTagLine(std::string& line, const std::vector<std::string>& tags) {
    for (const auto& tag : tags) line.append(line.empty() || line.back() == '\n' ? "#" : " #").append(tag);
}

}  // namespace

KeyedRow BookmarksPanelContent::Row::keyed() const {
    KeyedRow keyed;
    // Written into one buffer kept for the next row: a reload keys every row of the tree.
    thread_local std::string text;
    text.clear();
    switch (kind) {
        case Kind::tags:
            for (const auto& tag : tags) keyed.content.append(tag).push_back('\n');
            keyed.key = "tags";
            return keyed;
        case Kind::folder: {
            // The children's addresses too: "Open All in Tabs" opens what the row was made with.
            text.append(bookmark->title).push_back('\n');
            text.append(std::to_string(depth)).push_back(expanded ? '+' : '-');
            for (const auto& child : children) {
                text.push_back('\n');
                text.append(child.id()).push_back(child.isFolder() ? '/' : ' ');
                if (child.url()) text.append(*child.url());
            }
            keyed.content = digestOf(text);
            keyed.key.reserve(7 + bookmark->id.size());
            keyed.key.append("folder:").append(bookmark->id);
            return keyed;
        }
        case Kind::bookmark: {
            text.append(bookmark->title).push_back('\n');
            if (bookmark->url) text.append(*bookmark->url);
            text.push_back('\n');
            appendTagLine(text, bookmark->tags);
            text.push_back('\n');
            text.append(std::to_string(depth)).push_back(bookmark->parentID ? 'p' : 'r');
            keyed.content = digestOf(text);
            keyed.key.reserve(9 + bookmark->id.size());
            keyed.key.append("bookmark:").append(bookmark->id);
            return keyed;
        }
    }
    return {};
}

std::string BookmarksPanelContent::Row::displayTitle() const {
    if (!bookmark->title.empty()) return bookmark->title;
    return bookmark->url.value_or("");
}

std::string BookmarksPanelContent::Row::tagLine() const {
    std::string line;
    appendTagLine(line, bookmark->tags);
    return line;
}

const SharedBookmark& BookmarksPanelContent::noBookmark() {
    static const SharedBookmark none = std::make_shared<const Bookmark>();
    return none;
}

std::vector<KeyedRow> BookmarksPanelContent::keyedRows() const {
    std::vector<KeyedRow> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(row.keyed());
    return out;
}

BookmarksPanelContent BookmarksPanelContent::load(BookmarkStore& store, std::string_view query,
                                                  const std::set<std::string>& collapsed) {
    BookmarksPanelContent content;
    if (store.isMirrorLoading()) {
        content.state = State::loading;
        return content;
    }
    if (!query.empty()) {
        for (auto& bookmark : store.search(query, kSearchLimit)) {
            Row row;
            row.bookmark = std::make_shared<const Bookmark>(std::move(bookmark));
            content.rows.push_back(std::move(row));
        }
        content.state = content.rows.empty() ? State::noResult : State::results;
        return content;
    }
    // Before the tree: an edit made in between is then patched again, never missed.
    content.version = store.treeVersion();
    if (auto tags = store.allTags(); !tags.empty()) {
        Row strip;
        strip.kind = Row::Kind::tags;
        strip.tags = std::move(tags);
        content.rows.push_back(std::move(strip));
    }
    const size_t stripRows = content.rows.size();
    // Each bookmark copied once into its row (a folder keeps less of its children),
    // into room taken at once: a large collection has tens of thousands, and
    // a growing list would move them and touch fresh memory over and over.
    store.walkTree([&](const SharedBookmark& bookmark, int depth, std::span<const SharedBookmark> children) {
        Row& row = content.rows.emplace_back();
        row.bookmark = bookmark;
        row.depth = depth;
        if (!bookmark->isFolder) return false;
        row.kind = Row::Kind::folder;
        row.expanded = !collapsed.contains(bookmark->id);
        row.children.assign(children.begin(), children.end());
        return row.expanded;
    }, [&](size_t most) { content.rows.reserve(stripRows + most); });
    if (content.rows.size() == stripRows) {
        content.rows.clear();
        content.state = State::noBookmarks;
        return content;
    }
    content.state = State::tree;
    return content;
}

bool BookmarksPanelContent::applyEdits(BookmarkStore& store, std::vector<size_t>& changed) {
    changed.clear();
    if (!version) return false;
    auto edits = store.editsSince(*version);
    if (!edits) return false;
    if (edits->edited.empty()) {
        version = edits->version;
        return true;
    }
    if (state != State::tree) return false;
    const bool hasStrip = !rows.empty() && rows.front().kind == Row::Kind::tags;
    if (hasStrip == edits->tags.empty()) return false;
    if (indexByID_.empty()) {
        indexByID_.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].kind != Row::Kind::tags) indexByID_.emplace(rows[i].bookmark->id, i);
    }
    std::set<size_t> touched;
    if (hasStrip && rows.front().tags != edits->tags) {
        rows.front().tags = std::move(edits->tags);
        touched.insert(0);
    }
    for (auto& edited : edits->edited) {
        const auto bookmark = std::make_shared<const Bookmark>(std::move(edited));
        // A folder's row holds its children too, for "Open All in Tabs".
        if (bookmark->parentID)
            if (auto parent = indexByID_.find(*bookmark->parentID); parent != indexByID_.end())
                for (auto& child : rows[parent->second].children)
                    if (child.id() == bookmark->id && child != Child(bookmark)) {
                        child = bookmark;
                        touched.insert(parent->second);
                    }
        // A row under a collapsed folder, or outside the tree, shows nowhere.
        if (auto at = indexByID_.find(bookmark->id); at != indexByID_.end()) {
            rows[at->second].bookmark = bookmark;
            touched.insert(at->second);
        }
    }
    version = edits->version;
    changed.assign(touched.begin(), touched.end());
    return true;
}

double BookmarksPanelContent::indent(int depth) {
    // 12 × (1 + 2 + … + depth).
    return kIndentStep * depth * (depth + 1) / 2;
}

std::string BookmarksPanelContent::dragPayload(const Bookmark& bookmark) {
    return std::string(kPayloadPrefix) + bookmark.id;
}

void BookmarksPanelContent::open(BrowserWindowState& state, const Bookmark& bookmark, bool inNewTab) {
    auto address = addressOf(bookmark);
    if (!address) return;
    auto selected = state.selectedTab();
    if (inNewTab || !selected) {
        state.openTab(*address, true, nullptr, nullptr);
        return;
    }
    selected->load(*address, true);
}

void BookmarksPanelContent::openAll(BrowserWindowState& state, const std::vector<Child>& children) {
    for (const auto& child : children) {
        if (child.isFolder() || !child.url()) continue;
        if (auto address = Url::parse(*child.url())) state.openTab(*address, false, nullptr, nullptr);
    }
}

void BookmarksPanelContent::newFolder(BrowserWindowState& state) {
    state.profile->bookmarks->addFolder(tr("New Folder"), std::nullopt);
    raiseRevision(state);
}

void BookmarksPanelContent::rename(BrowserWindowState& state, const Bookmark& folder, const std::string& draft) {
    Bookmark renamed = folder;
    if (!draft.empty()) renamed.title = draft;
    state.profile->bookmarks->update(renamed);
    raiseRevision(state);
}

bool BookmarksPanelContent::drop(BrowserWindowState& state, const std::string& folderID,
                                 const std::vector<std::string>& texts) {
    if (texts.empty() || !texts.front().starts_with(kPayloadPrefix)) return false;
    const std::string id = texts.front().substr(kPayloadPrefix.size());
    const bool moved = state.profile->bookmarks->move(id, folderID, std::nullopt);
    raiseRevision(state);
    return moved;
}

void BookmarksPanelContent::moveToTopLevel(BrowserWindowState& state, const Bookmark& bookmark) {
    state.profile->bookmarks->move(bookmark.id, std::nullopt, std::nullopt);
    raiseRevision(state);
}

void BookmarksPanelContent::remove(BrowserWindowState& state, const Bookmark& bookmark) {
    try {
        state.profile->bookmarks->db()->execute("DELETE FROM bookmarks WHERE id = ?", {bookmark.id});
    } catch (const SQLiteError&) {
        // The row stays; the list is read again all the same.
    }
    raiseRevision(state);
}

void BookmarksPanelContent::edit(BrowserWindowState& state, const Bookmark& bookmark) {
    state.editingBookmark = bookmark;
    if (state.sheet() != OverlaySheet::bookmarkEditor) state.sheet = OverlaySheet::bookmarkEditor;
}

void BookmarksPanelContent::copyAddress(BrowserWindowState& state, const Bookmark& bookmark) {
    if (auto* window = state.window()) window->copyText(bookmark.url.value_or(""));
}

}  // namespace quarn
