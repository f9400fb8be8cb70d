/*
 * Shows a profile's bookmarks as a searchable tree of folders and bookmarks, with tag chips, a
 * rename field and drag and drop. Changes to the query, the store's revision, the collapsed
 * folders or the folder being renamed lead to reload(), which first tries to patch the changed
 * rows and otherwise loads the content again. The result sits in loaded_: content holds the row
 * data, and keyed holds the matching keys and contents for the list. The list calls makeRow() with
 * an index into content, so loaded_ has to be current before rows are handed over. Panels of the
 * same store can share one Loaded through lastTree(), so it is copied before a change when another
 * panel uses it.
 */
#include "views/sidebar/BookmarksPanel.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "base/Url.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruRowText.hpp"
#include "design/components/StateView.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruWidgets.hpp"
#include "library/BookmarkStore.hpp"
#include "platform/gtk/TextureImage.hpp"
#include "views/sidebar/KeyedList.hpp"
#include "views/sidebar/SearchField.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowEnvironment.hpp"

#include <giomm/menu.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

namespace quarn {

namespace {

// A null image and an image that isn't a TextureImage both give an empty reference, since the cast
// yields null for either. The second argument of wrap() takes an additional reference, because the
// image keeps its own on the texture.
Glib::RefPtr<Gdk::Paintable> paintableOf(const std::shared_ptr<const Image>& image) {
    auto* texture = dynamic_cast<const TextureImage*>(image.get());
    if (!texture) return {};
    return Glib::wrap(texture->texture(), true);
}

std::optional<std::string> hostOf(const Bookmark& bookmark) {
    if (!bookmark.url) return std::nullopt;
    auto address = Url::parse(*bookmark.url);
    if (!address || address->host().empty()) return std::nullopt;
    return address->host();
}

// The last tree loaded, for the next panel of the same store: opening the
// panel again costs no reading and flattening of every bookmark.
struct SharedTree {
    // Weak, so that the cache doesn't keep a store alive. Once the store is gone, lock() gives
    // null and sharedTree() finds no match.
    std::weak_ptr<BookmarkStore> store;
    // This strong reference outlives the panels. It counts towards use_count(), so a count of 1
    // means that the cache alone holds the tree.
    std::shared_ptr<BookmarksPanel::Loaded> loaded;
};
SharedTree& lastTree() {
    static SharedTree tree;
    return tree;
}

}  // namespace

BookmarksPanel::BookmarksPanel(BrowserWindowState& state)
    : Glib::ObjectBase("QuarnBookmarksPanel"),
      Gtk::Box(Gtk::Orientation::VERTICAL),
      state_(state),
      footerActions_(Gio::SimpleActionGroup::create()) {
    installViewStyle("BookmarksPanel",
                     "button.quarn-tag-chip { padding: 3px 7px; min-height: 0; min-width: 0; border-radius: 999px; "
                     "background: alpha(currentColor, 0.07); box-shadow: none; border: none; }\n"
                     "entry.quarn-rename-field { min-height: 0; padding: 0 4px; }\n");
    add_css_class("quarn-bookmarks-panel");

    search_ = Gtk::make_managed<SearchField>(query_, tr("Search bookmarks or #tag"), "bookmarks-search");
    append(*search_);

    // The key is ignored and the index is looked up in loaded_->content.rows, so the list's rows
    // and content must keep the same order and length.
    list_ = Gtk::make_managed<KeyedList>([this](const std::string&, size_t index) { return makeRow(index); }, 1);
    list_->list().set_margin(10);
    emptyHolder_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    stack_ = Gtk::make_managed<Gtk::Stack>();
    stack_->set_vexpand(true);
    stack_->add(*list_, "list");
    stack_->add(*emptyHolder_, "empty");
    append(*stack_);

    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->add_css_class("veru-hairline");
    append(*divider);

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    footer->set_margin(8);
    newFolder_ = Gtk::make_managed<Gtk::Button>(tr("New Folder"));
    newFolder_->set_name("new-folder");
    newFolder_->signal_clicked().connect([this] { BookmarksPanelContent::newFolder(state_); });
    footer->append(*newFolder_);
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    footer->append(*space);

    // shared_from_this() requires that the state is already owned by a shared_ptr. The actions
    // capture that pointer rather than the panel, so they need no check that the panel still
    // exists.
    auto window = state_.shared_from_this();
    footerActions_->add_action("import", [window] { window->performCommand(CommandID::importBookmarks); });
    footerActions_->add_action("export", [window] { window->performCommand(CommandID::exportBookmarks); });
    // The group's name is the prefix the menu items below use: "bookmarks.import" finds the action
    // "import" in it.
    insert_action_group("bookmarks", footerActions_);
    auto menu = Gio::Menu::create();
    menu->append(tr("Import Bookmarks…"), "bookmarks.import");
    menu->append(tr("Export Bookmarks…"), "bookmarks.export");
    more_ = Gtk::make_managed<Gtk::MenuButton>();
    more_->set_has_frame(false);
    auto* symbol = Gtk::make_managed<VeruSymbolView>("ellipsis.circle", 13);
    symbol->setColor(Veru::secondary);
    more_->set_child(*symbol);
    // The menu's popover is made when first opened: every opening of the panel would make it.
    more_->set_create_popup_func([this, menu] {
        // The check keeps later openings from setting the same model again and rebuilding the
        // popover.
        if (!more_->get_menu_model()) more_->set_menu_model(menu);
    });
    more_->set_tooltip_text(tr("Import and export"));
    gtk_accessible_update_property(GTK_ACCESSIBLE(more_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tr("Import and export").c_str(), -1);
    footer->append(*more_);
    append(*footer);

    // track_obj ties the connection to the panel's lifetime, so a change of the query or the
    // revision after the panel is destroyed doesn't reach the lambda. The state can outlive the
    // panel, which makes this necessary for the revision signal below.
    query_.signalChanged().connect(sigc::track_obj([this](const std::string&) { reload(); }, *this));
    state_.bookmarksRevision.signalChanged().connect(sigc::track_obj([this](int) { reload(); }, *this));
    // The signals report later changes alone, so the first content is loaded here. Until this call
    // loaded_ is null, and the methods that read it don't check for that.
    reload();
}

// Callbacks hold a weak pointer to this flag. Clearing it before the members are destroyed makes a
// callback that runs during the teardown stop as well, when the flag itself still exists.
BookmarksPanel::~BookmarksPanel() { *alive_ = false; }

std::string BookmarksPanel::shownState() const {
    switch (loaded_->content.state) {
        case BookmarksPanelContent::State::tree: return "tree";
        case BookmarksPanelContent::State::results: return "results";
        case BookmarksPanelContent::State::noBookmarks: return "noBookmarks";
        case BookmarksPanelContent::State::noResult: return "noResult";
        case BookmarksPanelContent::State::loading: return "loading";
    }
    return {};
}

// Returns a copy, so the rename marker stays out of the vector other panels may share. The key is
// unchanged while the content differs, which marks it as the same row with something else to show.
KeyedRow BookmarksPanel::keyedRow(size_t index) const {
    KeyedRow row = (*loaded_->keyed)[index];
    // The folder being renamed shows its field.
    if (renamingID_ && row.key == "folder:" + *renamingID_) row.content += "\nrenaming";
    return row;
}

// Tries to bring the shown rows up to date without loading the tree again. It returns false when
// nothing is loaded yet, when the query, the collapsed folders or the renamed folder differ from
// the last load, or when the store's edits or the list's rows can't be patched; reload() then does
// the full work.
bool BookmarksPanel::reloadEdits() {
    if (!loaded_ || query_() != loadedQuery_ || collapsed_ != loadedCollapsed_ || renamingID_ != loadedRenamingID_)
        return false;
    auto& shared = lastTree();
    const bool published = shared.loaded == loaded_;
    // Edited in place only while no other panel shows the same rows.
    if (published) shared.loaded.reset();
    // The cache's own reference was dropped above, so the count now covers the panels. With this
    // panel alone it falls from 2 to 1 and the tree is edited in place; with a second panel it is
    // still 2 and this panel continues on a copy.
    if (loaded_.use_count() > 1) loaded_ = std::make_shared<Loaded>(*loaded_);
    std::vector<size_t> changed;
    const bool patched = loaded_->content.applyEdits(*state_.profile->bookmarks, changed);
    if (patched && loaded_->content.version) shared.loaded = loaded_;
    if (!patched) return false;
    // Each pair is a row index and its new keyed form, the shape replaceRows() takes.
    std::vector<std::pair<size_t, KeyedRow>> rows;
    rows.reserve(changed.size());
    // Comparing the pointers tells whether the list displays this very vector. During a rename it
    // has been given a separate one with the marker in it, so the other path below is needed.
    if (!renamingID_ && list_->rowsView().sharedRows() == loaded_->keyed) {
        // The list's rows are these: let go of them so that it changes them in place.
        for (size_t index : changed) rows.emplace_back(index, loaded_->content.rows[index].keyed());
        loaded_->keyed.reset();
        const bool replaced = list_->replaceRows(std::move(rows));
        // The pointer is taken back whatever the list answered, because keyedRow() and patchRows()
        // dereference it. While it is null, makeRow() still works, since it reads content and not
        // keyed.
        loaded_->keyed = list_->rowsView().sharedRows();
        return replaced;
    }
    // The stored rows are updated without the rename marker, and the list gets its replacements
    // through keyedRow(), which adds the marker for the folder being renamed.
    patchRows(*loaded_, changed);
    for (size_t index : changed) rows.emplace_back(index, keyedRow(index));
    return list_->replaceRows(std::move(rows));
}

// Brings the list, or the placeholder for an empty result, in line with the store and the panel's
// state. The order is patch, then shared tree, then a fresh load.
void BookmarksPanel::reload() {
    // An edit of a title, an address or tags replaces just the rows that show it.
    if (reloadEdits()) return;
    // Search results are not taken from the cache, which is looked up for the whole tree alone. A
    // null result leads to a load below.
    loaded_ = query_().empty() ? sharedTree() : nullptr;
    if (!loaded_) {
        loaded_ = std::make_shared<Loaded>();
        loaded_->content = BookmarksPanelContent::load(*state_.profile->bookmarks, query_(), collapsed_);
        loaded_->keyed = std::make_shared<std::vector<KeyedRow>>(loaded_->content.keyedRows());
        // Kept with the tree because the rows depend on which folders were collapsed; sharedTree()
        // offers it only to a panel with the same set.
        loaded_->collapsed = collapsed_;
        // Content without a version isn't stored, since sharedTree() compares the version with the
        // store's to tell whether the tree is current.
        if (loaded_->content.version) lastTree() = {state_.profile->bookmarks, loaded_};
    }
    // These three record what the rows were built for. reloadEdits() compares them with the
    // current values to decide whether patching is enough.
    loadedQuery_ = query_();
    loadedCollapsed_ = collapsed_;
    loadedRenamingID_ = renamingID_;
    if (renamingID_) {
        // Works on a copy, as the shared rows must not carry this panel's rename field.
        std::vector<KeyedRow> rows = *loaded_->keyed;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].key == "folder:" + *renamingID_) rows[i] = keyedRow(i);
        list_->setRows(std::move(rows));
    } else {
        // Hands over the pointer itself rather than a copy. That saves copying the rows and lets
        // reloadEdits() recognize the list's vector as its own.
        list_->setRows(loaded_->keyed);
    }

    while (Gtk::Widget* child = emptyHolder_->get_first_child()) emptyHolder_->remove(*child);
    using State = BookmarksPanelContent::State;
    const auto& content = loaded_->content;
    if (content.state == State::tree || content.state == State::results || content.state == State::loading) {
        // Loading shows the list without rows: no "No bookmarks" for a moment.
        stack_->set_visible_child("list");
        // The wait ends in another reload(), which replaces the bare list with the rows or the
        // placeholder.
        if (content.state == State::loading) waitForBookmarks();
        return;
    }
    StateView* empty;
    if (content.state == State::noBookmarks) {
        auto window = state_.shared_from_this();
        empty = Gtk::make_managed<StateView>(
            "bookmark", tr("No bookmarks yet"),
            tr("Press Ctrl+D to bookmark the current page, or import bookmarks from another browser."), Veru::secondary,
            tr("Import Bookmarks…"), [window] { window->performCommand(CommandID::importBookmarks); }, true);
    } else {
        empty = Gtk::make_managed<StateView>("magnifyingglass", tr("No result"), "", Veru::secondary, std::nullopt,
                                             nullptr, true);
    }
    empty->set_vexpand(true);
    emptyHolder_->append(*empty);
    stack_->set_visible_child("empty");
}

// Expects content to be patched already and copies the new rows into keyed at the same indexes. If
// the list or another tree also holds the vector, it is copied first, so that their rows don't
// change unnoticed beneath them.
void BookmarksPanel::patchRows(Loaded& loaded, const std::vector<size_t>& changed) {
    if (loaded.keyed.use_count() > 1) loaded.keyed = std::make_shared<std::vector<KeyedRow>>(*loaded.keyed);
    for (size_t index : changed) (*loaded.keyed)[index] = loaded.content.rows[index].keyed();
}

// Returns the cached tree if it belongs to this store, was built with the same collapsed folders
// and is current or can be patched; null tells reload() to load one.
std::shared_ptr<BookmarksPanel::Loaded> BookmarksPanel::sharedTree() const {
    auto& shared = lastTree();
    auto store = state_.profile->bookmarks;
    if (!shared.loaded || shared.store.lock() != store || shared.loaded->collapsed != collapsed_) return nullptr;
    auto& content = shared.loaded->content;
    if (store->treeVersion() == content.version) return shared.loaded;
    // Behind the store: patched where it lies unless a panel still shows it.
    std::vector<size_t> changed;
    // A count above 1 means a panel still holds the tree. That can be the calling panel itself,
    // because reload() assigns loaded_ after this call returns. The count is tested first, so
    // applyEdits() doesn't touch a tree in use.
    if (shared.loaded.use_count() > 1 || !content.applyEdits(*store, changed)) {
        // Releases the cache's reference alone; a panel that shows the tree keeps it through its
        // own loaded_.
        shared.loaded.reset();
        return nullptr;
    }
    patchRows(*shared.loaded, changed);
    return shared.loaded;
}

void BookmarksPanel::waitForBookmarks() {
    // reload() can run several times while the store is loading, for instance on each change of
    // the query. The flag keeps that to one pending callback.
    if (waitingForBookmarks_) return;
    waitingForBookmarks_ = true;
    std::weak_ptr<bool> alive = alive_;
    state_.profile->bookmarks->whenLoaded(state_.environment.scheduler(), [this, alive] {
        if (auto live = alive.lock(); !live || !*live) return;
        // Cleared before reload(), so that a store which still reports loading can be waited for
        // again.
        waitingForBookmarks_ = false;
        reload();
    });
}

// Looks under both key prefixes, so the ID may be a bookmark's or a folder's. Null means that the
// list has no widget for it.
LibraryRow* BookmarksPanel::row(const std::string& bookmarkID) const {
    if (auto* widget = list_->rowWidget("bookmark:" + bookmarkID)) return dynamic_cast<LibraryRow*>(widget);
    if (auto* widget = list_->rowWidget("folder:" + bookmarkID)) {
        // A folder's widget holds its row (and the rename field while renaming).
        for (Gtk::Widget* child = widget->get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = dynamic_cast<LibraryRow*>(child)) return found;
        return dynamic_cast<LibraryRow*>(widget);
    }
    return nullptr;
}

Gtk::Entry* BookmarksPanel::renameField() const {
    if (!renamingID_) return nullptr;
    // A std::function, because the lambda calls itself to search the row depth first. It accepts
    // null, which covers a renamed folder whose row has no widget.
    std::function<Gtk::Entry*(Gtk::Widget*)> find = [&](Gtk::Widget* root) -> Gtk::Entry* {
        if (!root) return nullptr;
        if (auto* entry = dynamic_cast<Gtk::Entry*>(root)) return entry;
        for (Gtk::Widget* child = root->get_first_child(); child; child = child->get_next_sibling())
            if (auto* entry = find(child)) return entry;
        return nullptr;
    };
    return find(list_->rowWidget("folder:" + *renamingID_));
}

Glib::RefPtr<Gtk::DropTarget> BookmarksPanel::dropTargetOf(const std::string& folderID) const {
    auto found = dropTargets_.find(folderID);
    return found == dropTargets_.end() ? nullptr : found->second;
}

// Searches the loaded rows, so a bookmark that the current query leaves out gives an empty string.
std::string BookmarksPanel::dragPayloadOf(const std::string& bookmarkID) const {
    for (const auto& row : loaded_->content.rows)
        if (row.kind == BookmarksPanelContent::Row::Kind::bookmark && row.bookmark->id == bookmarkID)
            return BookmarksPanelContent::dragPayload(*row.bookmark);
    return {};
}

Gtk::Widget* BookmarksPanel::makeRow(size_t index) {
    // An index past the end gives no widget instead of reading beyond the rows.
    if (index >= loaded_->content.rows.size()) return nullptr;
    const auto& row = loaded_->content.rows[index];
    Gtk::Widget* widget = nullptr;
    switch (row.kind) {
        // Returned at once, so the strip of tags gets no indent; folders and bookmarks are
        // indented by their depth below.
        case BookmarksPanelContent::Row::Kind::tags: return makeTagStrip(row);
        case BookmarksPanelContent::Row::Kind::folder: widget = makeFolderRow(row); break;
        case BookmarksPanelContent::Row::Kind::bookmark: widget = makeBookmarkRow(row); break;
    }
    if (widget) widget->set_margin_start(static_cast<int>(BookmarksPanelContent::indent(row.depth)));
    return widget;
}

Gtk::Widget* BookmarksPanel::makeTagStrip(const BookmarksPanelContent::Row& row) {
    auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    for (const auto& tag : row.tags) {
        auto& label = VeruText::label("#" + tag, {.size = VeruText::captionSize});
        auto* chip = Gtk::make_managed<Gtk::Button>();
        chip->set_child(label);
        chip->add_css_class("quarn-tag-chip");
        chip->set_name("tag-" + tag);
        // Assigning the query runs its change signal and with it reload(). The chip for "news"
        // searches for "#news".
        chip->signal_clicked().connect([this, tag] { query_ = "#" + tag; });
        chips->append(*chip);
    }
    auto* strip = Gtk::make_managed<Gtk::ScrolledWindow>();
    // EXTERNAL lets the chips scroll sideways without a scrollbar, and NEVER makes the strip as
    // tall as the chips.
    strip->set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    strip->set_child(*chips);
    strip->set_margin_bottom(6);
    strip->set_name("tag-strip");
    return strip;
}

Gtk::Widget* BookmarksPanel::makeFolderRow(const BookmarksPanelContent::Row& row) {
    // Copied, since the handlers below live on in the widget while a reload can replace the
    // content that row refers to.
    const Bookmark folder = *row.bookmark;
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    line->set_margin_start(6);
    line->set_margin_end(6);
    line->set_size_request(-1, 28);
    auto* chevron = Gtk::make_managed<VeruSymbolView>(row.expanded ? "chevron.down" : "chevron.right", 9);
    chevron->set_size_request(12, -1);
    chevron->setColor(Veru::secondary);
    line->append(*chevron);
    auto* icon = Gtk::make_managed<VeruSymbolView>("folder", 12);
    icon->setColor(Veru::accent);
    line->append(*icon);
    if (renamingID_ == folder.id) {
        auto* field = Gtk::make_managed<Gtk::Entry>();
        field->add_css_class("quarn-rename-field");
        field->set_name("rename-field");
        field->set_placeholder_text(tr("Name"));
        // The text comes from draft_ and not from the title, so what was typed survives when the
        // row is rebuilt during a rename. It is set before the changed handler is connected.
        field->set_text(draft_);
        field->set_hexpand(true);
        field->signal_changed().connect([this, field] { draft_ = field->get_text(); });
        field->signal_activate().connect([this, folder] { commitRename(folder); });
        // Focus can't be taken while the field is outside a window, so it is grabbed once the
        // field is mapped.
        field->signal_map().connect([field] { field->grab_focus(); });
        line->append(*field);
    } else {
        auto* title = Gtk::make_managed<VeruRowText>(VeruRowText::Part{folder.title, {.size = 12.5}, Veru::primary});
        title->set_hexpand(true);
        line->append(*title);
    }

    const std::vector<BookmarksPanelContent::Child> children = row.children;
    auto window = state_.shared_from_this();
    // For the rename entry of the menu, which uses the panel itself and can be chosen after the
    // panel is gone. The other entries need the window state alone and hold it by shared pointer.
    std::weak_ptr<bool> alive = alive_;
    auto* widget = Gtk::make_managed<LibraryRow>(
        *line,
        [this, id = folder.id](bool) {
            // A click flips the folder open or closed.
            if (!collapsed_.erase(id)) collapsed_.insert(id);
            // The collapsed set now differs from loadedCollapsed_, so reloadEdits() declines and
            // the rows are built for the new set.
            reload();
        },
        [this, window, alive, folder, children] {
            return std::vector<RowMenuItem>{
                {tr("Rename…"), false,
                 [this, alive, folder] {
                     if (auto live = alive.lock(); !live || !*live) return;
                     // The draft and the ID are set before reload(), because the row it builds
                     // reads both to show the field with the current title.
                     draft_ = folder.title;
                     renamingID_ = folder.id;
                     reload();
                 }},
                {tr("Open All in Tabs"), false,
                 [window, children] { BookmarksPanelContent::openAll(*window, children); }},
                {tr("Delete Folder and Contents"), true,
                 [window, folder] { BookmarksPanelContent::remove(*window, folder); }},
            };
        });
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   trFormat("Folder %s", {folder.title}).c_str(), -1);

    auto target = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    target->signal_drop().connect(
        [window, id = folder.id](const Glib::ValueBase& value, double, double) {
            // The value is checked before it is read: one that holds no string, or a null string,
            // is refused by returning false.
            if (!G_VALUE_HOLDS_STRING(value.gobj())) return false;
            const char* text = g_value_get_string(value.gobj());
            if (!text) return false;
            return BookmarksPanelContent::drop(*window, id, {std::string(text)});
        },
        false);
    widget->add_controller(target);
    // A rebuilt row overwrites the folder's entry, so dropTargetOf() gives the target made last.
    dropTargets_[folder.id] = target;
    return widget;
}

void BookmarksPanel::commitRename(const Bookmark& folder) {
    const std::string draft = draft_;
    // The rename ends before the store is changed, so a reload caused by that change already
    // builds the folder's plain row. The draft is copied first, as draft_ remains the field's live
    // text until then.
    renamingID_.reset();
    BookmarksPanelContent::rename(state_, folder, draft);
}

Gtk::Widget* BookmarksPanel::makeBookmarkRow(const BookmarksPanelContent::Row& row) {
    // A copy for the handlers below, which can run after the content has been replaced.
    const Bookmark bookmark = *row.bookmark;
    const std::string title = row.displayTitle();
    // One widget draws the icon and the texts: a list makes dozens of rows in a frame.
    auto* line = Gtk::make_managed<VeruRowText>(VeruRowText::Part{title, {.size = 12.5}, Veru::primary},
                                                VeruRowText::Part{row.tagLine(), {.size = 10}, Veru::secondary},
                                                VeruRowText::DetailPlace::below);
    // Uses the icon already in the cache. Without a host or a cached texture the paintable is
    // empty, and the title is passed along with it.
    line->setFavicon(paintableOf(state_.environment.cachedIcon(hostOf(bookmark))), bookmark.title, 16, 8);
    line->set_margin_start(6);
    line->set_margin_end(6);
    line->set_size_request(-1, 28);

    auto window = state_.shared_from_this();
    // The flag of a click goes to open() as its last argument, so a click with it set does the
    // same as "Open in New Tab". The menu's items are put together when the second function is
    // called, not with the row.
    auto* widget = Gtk::make_managed<LibraryRow>(
        *line, [window, bookmark](bool ctrl) { BookmarksPanelContent::open(*window, bookmark, ctrl); },
        [window, bookmark] {
            std::vector<RowMenuItem> items{
                {tr("Open"), false, [window, bookmark] { BookmarksPanelContent::open(*window, bookmark, false); }},
                {tr("Open in New Tab"), false,
                 [window, bookmark] { BookmarksPanelContent::open(*window, bookmark, true); }},
                {tr("Edit…"), false, [window, bookmark] { BookmarksPanelContent::edit(*window, bookmark); }},
                {tr("Copy Address"), false,
                 [window, bookmark] { BookmarksPanelContent::copyAddress(*window, bookmark); }},
            };
            // A bookmark without a parent is already at the top level, so the entry is left out.
            if (bookmark.parentID)
                items.push_back({tr("Move to Top Level"), false,
                                 [window, bookmark] { BookmarksPanelContent::moveToTopLevel(*window, bookmark); }});
            items.push_back({tr("Delete"), true, [window, bookmark] { BookmarksPanelContent::remove(*window, bookmark); }});
            return items;
        });
    if (bookmark.url) VeruWidgets::setTooltip(*widget, *bookmark.url);
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);

    auto source = Gtk::DragSource::create();
    source->set_actions(Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    source->signal_prepare().connect(
        [bookmark](double, double) -> Glib::RefPtr<Gdk::ContentProvider> {
            Glib::Value<Glib::ustring> payload;
            // A Glib::Value has to be initialized with its type before it is set. For a ustring
            // that is G_TYPE_STRING, the type the folders' drop targets accept.
            payload.init(payload.value_type());
            payload.set(BookmarksPanelContent::dragPayload(bookmark));
            return Gdk::ContentProvider::create(payload);
        },
        false);
    widget->add_controller(source);
    return widget;
}

}  // namespace quarn
