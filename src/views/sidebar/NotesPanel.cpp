/*
 * Shows an editor for the selected page's note above a list of the other notes, and keeps both in
 * step with the model. A change of tab or address leads to pageChanged, which begins a load and
 * queues an idle, and finishLoad then fills the editor. Typing goes the other way, from the text
 * buffer to the model. These paths and a deletion end in reloadOthers, which refreshes the notes
 * and the index that makeRow reads when the list wants a widget.
 */
#include "views/sidebar/NotesPanel.hpp"

#include "app/NotesStore.hpp"
#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/SectionLabel.hpp"
#include "design/components/StateView.hpp"
#include "design/components/VeruText.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/sidebar/KeyedList.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"

#include <glibmm/main.h>
#include <gtkmm/frame.h>
#include <gtkmm/scrolledwindow.h>

namespace quarn {

namespace {

// The host of an address, else the address itself.
std::string hostOrText(const std::string& text) {
    auto address = Url::parse(text);
    if (!address || address->host().empty()) return text;
    return address->host();
}

}  // namespace

// The profile and its notes must be set before the panel is made, since both are dereferenced
// here.
NotesPanel::NotesPanel(BrowserWindowState& state)
    : Glib::ObjectBase("QuarnNotesPanel"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 8),
      state_(state),
      model_(*state.profile->notes) {
    installViewStyle("NotesPanel",
                     "frame.quarn-note-frame { border-radius: 6px; } "
                     "textview.quarn-note-editor, textview.quarn-note-editor > text { background: none; }\n");
    add_css_class("quarn-notes-panel");
    set_margin(12);

    pageStack_ = Gtk::make_managed<Gtk::Stack>();
    // The stack takes the height of the page it shows, so the empty state does not reserve room
    // for the editor.
    pageStack_->set_vhomogeneous(false);
    auto* noPage = Gtk::make_managed<StateView>("note.text", tr("Open a page to attach a note"), "", Veru::secondary,
                                                std::nullopt, nullptr, true);
    noPage->set_size_request(-1, 150);
    pageStack_->add(*noPage, "noPage");

    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    page->append(VeruText::label(tr("Note for this page"), {.size = VeruText::headlineSize, .weight = VeruText::semibold}));
    host_ = &VeruText::label("", {.size = VeruText::captionSize}, VeruText::Style::secondary);
    host_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    page->append(*host_);
    editor_ = Gtk::make_managed<Gtk::TextView>();
    editor_->set_name("note-editor");
    editor_->add_css_class("quarn-note-editor");
    editor_->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    editor_->set_left_margin(6);
    editor_->set_right_margin(6);
    editor_->set_top_margin(6);
    editor_->set_bottom_margin(6);
    gtk_accessible_update_property(GTK_ACCESSIBLE(editor_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tr("Note for this page").c_str(), -1);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_child(*editor_);
    scroller->set_min_content_height(140);
    scroller->set_max_content_height(260);
    // The field grows with its text from 140 to 260 pixels and scrolls beyond that.
    scroller->set_propagate_natural_height(true);
    auto* frame = Gtk::make_managed<Gtk::Frame>();
    frame->add_css_class("quarn-note-frame");
    frame->add_css_class("veru-field");
    frame->set_child(*scroller);
    page->append(*frame);
    page->append(VeruText::label(tr("Notes stay on this computer. They are saved as you type."), {.size = 10},
                                 VeruText::Style::tertiary));
    pageStack_->add(*page, "page");
    append(*pageStack_);

    othersBox_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* heading = Gtk::make_managed<SectionLabel>(tr("Other notes"));
    heading->set_margin_top(6);
    othersBox_->append(*heading);
    // The maker runs whenever a row comes near the view, not just during setRows, so makeRow looks
    // the note up by key at that moment.
    list_ = Gtk::make_managed<KeyedList>([this](const std::string& key, size_t) { return makeRow(key); }, 1);
    othersBox_->append(*list_);
    othersBox_->set_vexpand(true);
    append(*othersBox_);

    bufferChanged_ = editor_->get_buffer()->signal_changed().connect([this] {
        model_.textChanged(editor_->get_buffer()->get_text().raw());
        reloadOthers();
    });

    // Tracking the panel drops this slot when the panel goes, so a state that lives longer does
    // not call into it.
    state_.selectedTabID.signalChanged().connect(sigc::track_obj(
        [this](const auto&) {
            watchSelectedTab();
            pageChanged();
        },
        *this));
    // Takes up the tab that is already selected. It comes last because pageChanged uses the stack,
    // the host label and the list.
    watchSelectedTab();
    pageChanged();
}

// A chosen menu entry runs in an idle and can outlast the panel, so the flag tells it to do
// nothing. The tab and load slots capture this untracked and are cut by hand.
NotesPanel::~NotesPanel() {
    *alive_ = false;
    tabWatch_.disconnect();
    pendingLoad_.disconnect();
}

std::optional<Url> NotesPanel::currentPage() const {
    auto tab = state_.selectedTab();
    return tab ? tab->url() : std::nullopt;
}

void NotesPanel::watchSelectedTab() {
    // Without this, address changes in the tab left behind would still reach the panel. With no
    // tab selected, nothing is watched.
    tabWatch_.disconnect();
    if (auto tab = state_.selectedTab())
        tabWatch_ = tab->url.signalChanged().connect([this](const auto&) { pageChanged(); });
}

std::string NotesPanel::shownState() const { return model_.page() ? "page" : "noPage"; }

void NotesPanel::pageChanged() {
    const auto page = currentPage();
    // Another address of the same note (only the fragment changed) keeps the editor as it is.
    if (page && model_.page() && !model_.loadedKey().empty() && noteKey(*page) == noteKey(*model_.page()) &&
        !pendingLoad_.connected())
        return;
    model_.beginLoad(page);
    pageStack_->set_visible_child(page ? "page" : "noPage");
    host_->set_text(page ? (page->host().empty() ? page->absoluteString() : page->host()) : "");
    // The newest load replaces a pending one.
    pendingLoad_.disconnect();
    // The idle keeps its own copy of the page and runs once. Three tab switches before it runs
    // give one finishLoad, for the last page. Its priority puts it ahead of GTK's layout and
    // drawing.
    pendingLoad_ = Glib::signal_idle().connect(
        [this, page] {
            finishLoad(page);
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
    reloadOthers();
}

void NotesPanel::finishLoad(std::optional<Url> page) {
    auto body = model_.finishLoad(page);
    // With no body from the model, the editor keeps the text it has.
    if (!body) return;
    // Showing the loaded note is not an edit.
    bufferChanged_.block();
    // Replacing text emits the buffer's changed signal, so with the handler unblocked the loaded
    // text would go back to the model as typing.
    editor_->get_buffer()->set_text(*body);
    bufferChanged_.unblock();
    reloadOthers();
}

void NotesPanel::reloadOthers() {
    // The notes and their index are replaced together, before setRows, because the maker reads
    // both. If the first of two notes goes, the second moves from index 1 to 0, and an old index
    // would point past the end.
    others_ = model_.otherNotes();
    rowIndex_.clear();
    std::vector<KeyedRow> rows;
    for (size_t i = 0; i < others_.size(); ++i) {
        rowIndex_.emplace(others_[i].url, i);
        // The address is the key and the body the content, so an edited note gets a new row while
        // the others keep their widgets.
        rows.push_back({others_[i].url, others_[i].body});
    }
    list_->setRows(std::move(rows));
    othersBox_->set_visible(!others_.empty());
}

LibraryRow* NotesPanel::noteRow(const std::string& url) const {
    return dynamic_cast<LibraryRow*>(list_->rowWidget(url));
}

Gtk::Widget* NotesPanel::makeRow(const std::string& key) {
    auto found = rowIndex_.find(key);
    if (found == rowIndex_.end()) return nullptr;
    // A copy, because the handlers below live as long as the row while each reload replaces
    // others_.
    const PageNote note = others_[found->second];
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    column->set_margin(6);
    auto& body = VeruText::label(note.body, {.size = 12});
    body.set_lines(2);
    body.set_wrap(true);
    body.set_ellipsize(Pango::EllipsizeMode::END);
    column->append(body);
    auto& host = VeruText::label(hostOrText(note.url), {.size = 10}, VeruText::Style::secondary);
    host.set_ellipsize(Pango::EllipsizeMode::END);
    column->append(host);

    // The click handler shares ownership of the window state, which must therefore already be held
    // by a shared_ptr, or this throws.
    auto window = state_.shared_from_this();
    std::weak_ptr<bool> alive = alive_;
    return Gtk::make_managed<LibraryRow>(
        *column,
        [window, note](bool) {
            auto address = Url::parse(note.url);
            if (!address) return;
            if (auto tab = window->selectedTab())
                tab->load(*address, true);
            else
                window->openTab(*address, true, nullptr, nullptr);
        },
        [this, alive, note] {
            // The weak flag covers both a panel being destroyed, where it reads false, and one
            // already gone, where the lock fails. reloadOthers may then drop the very row whose
            // menu was used.
            return std::vector<RowMenuItem>{{tr("Delete Note"), true, [this, alive, note] {
                                                 if (auto live = alive.lock(); !live || !*live) return;
                                                 model_.deleteNote(note);
                                                 reloadOthers();
                                             }}};
        });
}

}  // namespace quarn
