/*
 * Shows a tab's metadata, links, resource timings and source, with the widgets of one section at a
 * time. The toggles write the model's section; signals of the model and the tab call
 * refreshContent, which compares what is due with shown_ and rebuilds the content box when they
 * differ. New metadata, or new source while it is on show, clears shown_ first to force a rebuild.
 * The links take a shorter way when filtered: filterLinks changes the list in place, rows are
 * reused, and texts out of view are filled in when idle. List items carry only a position, which
 * bind looks up in listLinks_ or shownResources_.
 */
#include "views/panels/DeveloperPanel.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/SectionLabel.hpp"
#include "design/components/StateView.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/panels/InfoRow.hpp"
#include "views/sidebar/SearchField.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/DeveloperPanelContent.hpp"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/noselection.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stringobject.h>

namespace quarn {

namespace {

constexpr const char* kStyle =
    "listview.quarn-developer-list, listview.quarn-developer-list > row { background: none; }\n"
    "listview.quarn-developer-list > row { padding: 4px 10px; }\n"
    "textview.quarn-source-view, textview.quarn-source-view text { background: none; }\n"
    "button.quarn-small { min-height: 24px; padding: 2px 10px; font-size: 12px; }\n"
    ".quarn-nofollow { color: #ff9500; }\n";

// A list of `count` rows identified by position, drawn lazily.
Glib::RefPtr<Gtk::StringList> positions(size_t count) {
    // Three rows give the strings "0", "1" and "2". positionOf turns one back into a number, and
    // the data itself stays in a vector of the panel.
    std::vector<Glib::ustring> keys;
    keys.reserve(count);
    for (size_t i = 0; i < count; ++i) keys.push_back(std::to_string(i));
    return Gtk::StringList::create(keys);
}

// An item without a string object counts as position 0. Callers still compare the result with the
// size of their vector, which may be empty.
size_t positionOf(const Glib::RefPtr<Gtk::ListItem>& item) {
    auto key = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
    return key ? std::stoul(key->get_string().raw()) : 0;
}

// The link a row shows: its position in the shown links, kept on the row
// because rows move between list items.
constexpr const char* kRowLink = "quarn-row-link";
// Set once a row shows the texts of the link it is bound to (they lag behind
// while the row is out of view).
constexpr const char* kRowTexts = "quarn-row-texts";
// The row of a list item, with a reference of its own.
constexpr const char* kItemRow = "quarn-item-row";

void setRowLink(Gtk::Widget& row, std::optional<size_t> index) {
    // Kept as the index plus one, because null already means that nothing is set: link 0 is stored
    // as 1 and no link as null. rowLink takes the one off again.
    g_object_set_data(G_OBJECT(row.gobj()), kRowLink, index ? GSIZE_TO_POINTER(*index + 1) : nullptr);
}

std::optional<size_t> rowLink(Gtk::Widget& row) {
    const auto stored = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(row.gobj()), kRowLink));
    if (stored == 0) return std::nullopt;
    return stored - 1;
}

Gtk::Button& smallButton(const std::string& title) {
    auto* button = Gtk::make_managed<Gtk::Button>(title);
    button->add_css_class("quarn-small");
    return *button;
}

// Link rows out of the list, each held by one reference.
struct SpareRows {
    std::vector<GtkWidget*> rows;
    SpareRows() = default;
    SpareRows(const SpareRows&) = delete;
    SpareRows& operator=(const SpareRows&) = delete;
    ~SpareRows() {
        for (GtkWidget* row : rows) g_object_unref(row);
    }
    // Takes the reference of `row`; a row still in a list is dropped.
    void give(GtkWidget* row) {
        // A widget with a parent cannot be made the child of another list item, so such a row must
        // not enter the pool.
        if (gtk_widget_get_parent(row)) {
            g_object_unref(row);
            return;
        }
        rows.push_back(row);
    }
    // A row with its reference, or none.
    GtkWidget* take() {
        if (rows.empty()) return nullptr;
        GtkWidget* row = rows.back();
        rows.pop_back();
        return row;
    }
};

}  // namespace

// model_ is made from tab_, so the class must declare tab_ before it: members are initialised in
// the order of their declaration, not in the order written here.
DeveloperPanel::DeveloperPanel(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state)
    : Glib::ObjectBase("QuarnDeveloperPanel"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      tab_(std::move(tab)),
      state_(state),
      model_(tab_),
      content_(Gtk::Orientation::VERTICAL),
      refresh_(tr("Refresh")) {
    installViewStyle("DeveloperPanel", kStyle);
    set_name("developer-panel");
    add_css_class("quarn-developer-panel");
    set_hexpand(true);
    set_vexpand(true);

    // The section switcher: one linked group of toggles.
    auto* switcher = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    switcher->add_css_class("linked");
    switcher->set_margin(10);
    switcher->set_homogeneous(true);
    // The switcher has no visible caption, so this label names it to screen readers. The -1 ends
    // the list of properties.
    gtk_accessible_update_property(GTK_ACCESSIBLE(switcher->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tr("Section").c_str(), -1);
    const std::array<std::string, 4> titles = {tr("Metadata"), tr("Links"), tr("Resources"), tr("Source")};
    for (int i = 0; i < 4; ++i) {
        auto* button = Gtk::make_managed<Gtk::ToggleButton>(titles[i]);
        button->set_name("developer-section-" + std::to_string(i));
        button->add_css_class("quarn-small");
        // Every later button joins the group of the first, which makes GTK keep just one of them
        // active.
        if (i > 0) button->set_group(*sectionButtons_[0]);
        button->signal_toggled().connect([this, i, button] {
            // A switch emits toggled twice, for the button going off and for the one coming on.
            // From section 0 to 2, button 0 reports inactive and is ignored, then button 2 writes
            // 2.
            if (button->get_active()) model_.section = i;
        });
        sectionButtons_[i] = button;
        switcher->append(*button);
    }
    // Runs the handler above and so sets the model's section to 0. The observers are not connected
    // yet, so nothing is built here; the call at the end of the constructor does that.
    sectionButtons_[0]->set_active(true);
    append(*switcher);

    content_.set_vexpand(true);
    content_.set_hexpand(true);
    append(content_);

    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->add_css_class("quarn-hairline");
    divider->add_css_class("veru-hairline");
    append(*divider);

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    footer->set_margin(8);
    refresh_.set_name("developer-refresh");
    refresh_.add_css_class("quarn-small");
    // Nothing is redrawn here: what the refresh changes comes back through the signals observed
    // below.
    refresh_.signal_clicked().connect([this] { model_.refresh(); });
    footer->append(refresh_);
    append(*footer);

    // Several of these signals may fire for one page load. That costs little, since refreshContent
    // returns at once when the content and section are unchanged.
    auto content = [this] { refreshContent(); };
    observations_.push_back(model_.section.signalChanged().connect(sigc::hide(content)));
    observations_.push_back(model_.loading.signalChanged().connect(sigc::hide(content)));
    observations_.push_back(tab_->webView.signalChanged().connect(sigc::hide(content)));
    observations_.push_back(tab_->url.signalChanged().connect(sigc::hide(content)));
    // New values rebuild the section that shows them.
    observations_.push_back(model_.metadata.signalChanged().connect([this](const auto&) {
        // shown_ records only which content and section are up, not their values, so new metadata
        // would compare equal without this reset. It rebuilds whichever section is open, as the
        // links and their filter prompt come from the metadata too.
        shown_.reset();
        refreshContent();
    }));
    observations_.push_back(model_.source.signalChanged().connect([this](const std::string&) {
        // The other sections do not show the source, so they keep their widgets and scroll
        // position.
        if (shown_ && shown_->section == DeveloperPanelModel::Section::source) {
            shown_.reset();
            refreshContent();
        }
    }));
    // Filtering does not go through refreshContent: a rebuild would destroy the search field while
    // the user types in it.
    observations_.push_back(model_.linkFilter.signalChanged().connect(sigc::hide([this] { filterLinks(); })));
    refreshContent();
}

DeveloperPanel::~DeveloperPanel() {
    // The slots hold this panel, but the tab is shared and may outlive it. The idle handler below
    // would likewise run on a destroyed panel.
    for (auto& connection : observations_) connection.disconnect();
    linkScroll_.disconnect();
    pendingFill_.disconnect();
}

void DeveloperPanel::refreshContent() {
    Shown now{model_.content(), model_.shownSection()};
    // A section that is up already stays as it is, with its scroll position and selection. Callers
    // that need it built again reset shown_ first.
    if (shown_ == now) return;
    shown_ = now;
    // Pointers to widgets and waiting work are dropped before the widgets themselves, so that no
    // scroll or idle call reaches a row on its way out. A null linkRows_ also tells filterLinks
    // that no list is on show.
    sourceView_ = nullptr;
    linkRows_.reset();
    linkList_ = nullptr;
    linkScroll_.disconnect();
    pendingFill_.disconnect();
    pendingRows_.clear();
    while (Gtk::Widget* child = content_.get_first_child()) content_.remove(*child);

    switch (now.content) {
        case DeveloperPanelModel::Content::noPage:
            content_.append(*Gtk::make_managed<StateView>("hammer", tr("No page loaded"), "", Veru::secondary,
                                                          std::nullopt, nullptr, true));
            return;
        case DeveloperPanelModel::Content::progress: {
            auto* spinner = Gtk::make_managed<VeruProgressIndicator>(std::nullopt, VeruProgressIndicator::Style::spinner, 2);
            spinner->set_name("developer-progress");
            spinner->set_vexpand(true);
            spinner->set_halign(Gtk::Align::CENTER);
            spinner->set_valign(Gtk::Align::CENTER);
            content_.append(*spinner);
            return;
        }
        case DeveloperPanelModel::Content::section: break;
    }
    switch (now.section) {
        case DeveloperPanelModel::Section::metadata: content_.append(buildMetadata()); break;
        case DeveloperPanelModel::Section::links: content_.append(buildLinks()); break;
        case DeveloperPanelModel::Section::resources: content_.append(buildResources()); break;
        case DeveloperPanelModel::Section::source: content_.append(buildSource()); break;
    }
}

Gtk::Widget& DeveloperPanel::buildMetadata() {
    const auto& metadata = model_.metadata();
    if (!metadata)
        return *Gtk::make_managed<StateView>("doc.questionmark", tr("Metadata is not available for this page"), "",
                                             Veru::secondary, std::nullopt, nullptr, true);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    column->set_name("developer-metadata");
    column->set_margin(14);
    column->set_valign(Gtk::Align::START);
    using Kind = DeveloperPanelContent::MetadataRow::Kind;
    // metadataRows decides the rows, their order and their texts; this loop only chooses a widget
    // for each kind.
    for (const auto& row : DeveloperPanelContent::metadataRows(*metadata)) {
        switch (row.kind) {
            case Kind::info: column->append(*Gtk::make_managed<InfoRow>(row.label, row.value)); break;
            case Kind::sectionLabel: {
                auto* label = Gtk::make_managed<SectionLabel>(row.label);
                label->set_margin_top(6);
                column->append(*label);
                break;
            }
            case Kind::heading: {
                Gtk::Label& label = VeruText::label(row.label, {.size = 12});
                label.set_selectable(true);
                // A selectable label would take keyboard focus; without this, Tab would stop at
                // every heading of the page.
                label.set_can_focus(false);
                label.set_wrap(true);
                label.set_xalign(0);
                label.set_margin_start(row.indented ? 12 : 0);
                column->append(label);
                break;
            }
        }
    }
    scroller->set_child(*column);
    return *scroller;
}

Gtk::Widget& DeveloperPanel::buildLinks() {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    // The field works on the model's own filter value, so typing reaches filterLinks through that
    // value's signal. The prompt is computed once here and is renewed when new metadata rebuilds
    // the section.
    column->append(*Gtk::make_managed<SearchField>(model_.linkFilter,
                                                   DeveloperPanelContent::filterPrompt(model_.metadata()),
                                                   "developer-link-filter"));

    // GTK 4.8's list view makes a row for every item it brings into view and
    // destroys it when the item leaves the list, so a filter that empties the
    // list and one that refills it would each drop or make a screenful of
    // rows. Rows given back on teardown wait here and the next setup takes one,
    // so only the list's thin row holders come and go.
    auto spare = std::make_shared<SpareRows>();
    // The setup and teardown slots share the pool. It lives as long as they do, and its destructor
    // then releases the rows left in it.
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this, spare](const Glib::RefPtr<Gtk::ListItem>& item) {
        item->set_activatable(false);
        GtkWidget* row = spare->take();
        // Either way this slot now owns one reference to the row: a spare row brings the pool's, a
        // new one gets an extra. It is handed to the item's data below, apart from the reference
        // the list item takes for its child.
        if (!row) row = GTK_WIDGET(g_object_ref(linkRow().gobj()));
        gtk_list_item_set_child(item->gobj(), row);
        // The item lets go of its child before teardown: this reference brings the row back then.
        g_object_set_data_full(G_OBJECT(item->gobj()), kItemRow, row, g_object_unref);
    });
    factory->signal_teardown().connect([spare](const Glib::RefPtr<Gtk::ListItem>& item) {
        // Stealing takes the pointer without running its destroy function, so the reference moves
        // to the pool instead of being dropped.
        auto* row = static_cast<GtkWidget*>(g_object_steal_data(G_OBJECT(item->gobj()), kItemRow));
        if (!row) return;
        // Must come before give, which drops a row that still has a parent instead of keeping it.
        gtk_list_item_set_child(item->gobj(), nullptr);
        spare->give(row);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        const size_t index = positionOf(item);
        auto* row = dynamic_cast<Gtk::Box*>(item->get_child());
        // filterLinks stores the new links before it shortens the list, so a position past their
        // end may exist for a moment.
        if (!row || index >= listLinks_.size()) return;
        const auto& link = listLinks_[index];
        setRowLink(*row, index);
        // A rebind can bring another link to the same position. With the old mark left in place,
        // showRowTexts would take the texts for current and skip them.
        g_object_set_data(G_OBJECT(row->gobj()), kRowTexts, nullptr);
        // The children are found by their order, which linkRow sets: title, external mark,
        // nofollow mark. Both marks are set at once and only the texts may wait.
        auto* line = row->get_first_child();
        Gtk::Widget* external = line->get_first_child()->get_next_sibling();
        external->set_visible(link.external);
        external->get_next_sibling()->set_visible(DeveloperPanelContent::isNoFollow(link.rel));
        // The list view binds some 200 rows after every filter change, most of them
        // out of view: those get their texts right after the frame.
        if (linkRowInView(*row, index)) {
            showRowTexts(*row);
        } else {
            // Before its turn a row may be unbound or queued a second time. showRowTexts reads the
            // row's link at that point, so an entry without a link, or one already done, changes
            // nothing.
            pendingRows_.push_back(row);
            // One idle handler serves the whole queue, up to kRowsPerIdle rows a call, and ends
            // when it returns false. A later bind then starts a new one.
            if (!pendingFill_.connected())
                pendingFill_ = Glib::signal_idle().connect([this] {
                    showPendingRows(kRowsPerIdle);
                    return !pendingRows_.empty();
                });
        }
    });
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        // Without a link, a queued text update and a click in the row's menu both do nothing.
        if (Gtk::Widget* row = item->get_child()) setRowLink(*row, std::nullopt);
    });

    // Taken before the list view exists, because bind reads listLinks_ as soon as rows are made.
    listLinks_ = model_.filteredLinks();
    noLinkMatches_ = false;
    linkRows_ = positions(listLinks_.size());
    auto* list = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(linkRows_), factory);
    linkList_ = list;
    list->set_name("developer-links");
    list->add_css_class("quarn-developer-list");
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    scroller->set_child(*list);
    // Rows scrolled into view get their texts at once.
    linkScroll_ = scroller->get_vadjustment()->signal_value_changed().connect(
        [this] { showPendingRows(pendingRows_.size()); });
    column->append(*scroller);
    return *column;
}

bool DeveloperPanel::linkRowInView(Gtk::Widget& row, size_t index) {
    // Rows are all of one height: a bound row's place follows from its position.
    if (const int height = gtk_widget_get_height(gtk_widget_get_parent(row.gobj())); height > 0)
        linkRowHeight_ = height;
    auto adjustment = linkList_ ? linkList_->get_vadjustment() : nullptr;
    // With nothing measured yet, every row counts as in view: that costs some time, whereas the
    // opposite answer would leave visible rows blank until the idle handler runs.
    if (linkRowHeight_ <= 0 || !adjustment || adjustment->get_page_size() <= 0) return true;
    // Four rows of margin on each side count as in view. With rows 40 high, a page of 600 and a
    // scroll value of 1000, the margin is 160: a row's bottom must reach 840 and its top must not
    // pass 1760, which gives positions 20 to 44.
    const double margin = 4.0 * linkRowHeight_;
    const double top = static_cast<double>(index) * linkRowHeight_;
    return top + linkRowHeight_ >= adjustment->get_value() - margin &&
           top <= adjustment->get_value() + adjustment->get_page_size() + margin;
}

void DeveloperPanel::showRowTexts(Gtk::Box& row) {
    const std::optional<size_t> index = rowLink(row);
    if (!index || *index >= listLinks_.size()) return;
    const auto shown = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(row.gobj()), kRowTexts));
    // The mark is the position plus one, as for the row's link, so 0 means that no texts are set.
    // Bind clears it, and a row queued twice is written once.
    if (shown == *index + 1) return;
    g_object_set_data(G_OBJECT(row.gobj()), kRowTexts, GSIZE_TO_POINTER(*index + 1));
    const auto& link = listLinks_[*index];
    auto* line = row.get_first_child();
    // The title is the first child of the first line, and the address follows that line. linkMenu
    // attaches its popover behind both, so the order holds once a menu exists.
    dynamic_cast<Gtk::Label*>(line->get_first_child())->set_text(DeveloperPanelContent::linkTitle(link));
    dynamic_cast<Gtk::Label*>(line->get_next_sibling())->set_text(link.href);
}

void DeveloperPanel::showPendingRows(size_t most) {
    const size_t count = std::min(most, pendingRows_.size());
    for (size_t i = 0; i < count; ++i) showRowTexts(*pendingRows_[i]);
    // The oldest entries go first, and they are removed only after all of this batch are done.
    pendingRows_.erase(pendingRows_.begin(), pendingRows_.begin() + static_cast<ptrdiff_t>(count));
    // This matters when a scroll empties the queue: the idle handler would otherwise wake once
    // more for nothing.
    if (pendingRows_.empty()) pendingFill_.disconnect();
}

void DeveloperPanel::filterLinks() {
    std::vector<PageMetadata::Link> links = model_.filteredLinks();
    // No list is on show, so there is nothing to update; buildLinks asks the model again when the
    // section opens.
    if (!linkRows_) {
        listLinks_ = std::move(links);
        return;
    }
    // A filter that matches nothing hides the list and leaves its rows be:
    // emptying the model would destroy every row holder the list view made,
    // and the next filter would make them all again.
    linkList_->set_visible(!links.empty());
    noLinkMatches_ = links.empty();
    // listLinks_ keeps the links that the hidden rows were bound to, so the next filter with
    // matches compares against the right ones. Meanwhile shownLinks reports none.
    if (noLinkMatches_) return;
    // Rows are identified by position: the list keeps its row widgets and
    // rebinds those whose link changed, the ends of the list are spliced.
    const guint before = linkRows_->get_n_items();
    const auto after = static_cast<guint>(links.size());
    const guint kept = std::min(before, after);
    // Finds the range of kept positions whose link changed, from both ends. With A B C D E
    // becoming A X C D, four positions are kept; first stops at 1 and last comes down to 2, so
    // only position 1 is bound again, and the splice removes position 4. Links are compared place
    // by place: if one drops out near the front, most rows after it count as changed.
    guint first = 0;
    while (first < kept && listLinks_[first] == links[first]) ++first;
    guint last = kept;
    while (last > first && listLinks_[last - 1] == links[last - 1]) --last;
    // Must precede the splices and the signal below, since the list view may bind rows in answer
    // to them and bind reads listLinks_.
    listLinks_ = std::move(links);
    if (after < before) {
        // Cutting or adding only at the end keeps each string equal to its position. The strings
        // in the changed range thus stay the same, which is why that range is announced by hand
        // afterwards.
        linkRows_->splice(after, before - after, {});
    } else if (after > before) {
        std::vector<Glib::ustring> added;
        added.reserve(after - before);
        for (guint i = before; i < after; ++i) added.push_back(std::to_string(i));
        linkRows_->splice(before, 0, added);
    }
    // The rows that stay and show other links now.
    if (last > first) g_list_model_items_changed(G_LIST_MODEL(linkRows_->gobj()), first, last - first, last - first);
}

const std::vector<PageMetadata::Link>& DeveloperPanel::shownLinks() const {
    // The function returns a reference, so the empty result needs an object that outlives the
    // call.
    static const std::vector<PageMetadata::Link> none;
    return noLinkMatches_ ? none : listLinks_;
}

// Makes a row that belongs to no link yet, since it will show many in turn. Bind sets its marks,
// showRowTexts its two texts, and the menu looks up the link when used. All of them count on this
// layout: a line with title and two marks, then the address.
Gtk::Box& DeveloperPanel::linkRow() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    Gtk::Label& text = VeruText::label("", {.size = 12});
    text.set_ellipsize(Pango::EllipsizeMode::END);
    line->append(text);
    auto* external = Gtk::make_managed<VeruSymbolView>("arrow.up.right", 8);
    external->setColor(Veru::secondary);
    gtk_accessible_update_property(GTK_ACCESSIBLE(external->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tr("external").c_str(), -1);
    external->set_valign(Gtk::Align::CENTER);
    line->append(*external);
    Gtk::Label& nofollow = VeruText::label("nofollow", {.size = 9});
    nofollow.add_css_class("quarn-nofollow");
    line->append(nofollow);
    row->append(*line);
    Gtk::Label& href =
        VeruText::label("", {.size = 10.5, .family = VeruText::Family::monospace}, VeruText::Style::secondary);
    // An address is cut in the middle, which leaves both its host and its end readable; the title
    // above loses its end.
    href.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    row->append(href);

    // The context menu is made on the first right-click: a popover for every row would cost each row a
    // surface.
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_SECONDARY);
    // The slot may hold the bare row pointer because the controller belongs to that row.
    click->signal_pressed().connect([this, row](int, double x, double y) {
        Gtk::Popover& menu = linkMenu(*row);
        menu.set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
        menu.popup();
    });
    // The box unparents every child when it goes, the popover included.
    row->add_controller(click);
    return *row;
}

Gtk::Popover& DeveloperPanel::linkMenu(Gtk::Box& row) {
    // The popover is kept nowhere but among the row's children, so a second right-click finds it
    // here. It stays with the row when the row is reused for another link.
    for (Gtk::Widget* child = row.get_first_child(); child; child = child->get_next_sibling())
        if (auto* menu = dynamic_cast<Gtk::Popover*>(child)) return *menu;
    // "Open in New Tab" and "Copy Address", for the link the row shows when chosen.
    auto* menu = Gtk::make_managed<Gtk::Popover>();
    menu->set_has_arrow(false);
    auto* items = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto addItem = [&](const std::string& title, std::function<void(const PageMetadata::Link&)> action) {
        auto* button = Gtk::make_managed<Gtk::Button>(title);
        button->add_css_class("flat");
        // The button's slot keeps its own copies of the action and the pointers, as addItem's
        // locals are gone by the time of a click.
        button->signal_clicked().connect([this, row = &row, menu, action] {
            menu->popdown();
            // The link is looked up at the click, because the row may have been bound to another
            // one since the menu was made. An unbound row, or a filter without matches, leaves the
            // action out.
            const std::optional<size_t> index = rowLink(*row);
            if (index && *index < shownLinks().size()) action(shownLinks()[*index]);
        });
        items->append(*button);
    };
    addItem(tr("Open in New Tab"), [this](const PageMetadata::Link& link) { openInNewTab(link); });
    addItem(tr("Copy Address"), [this](const PageMetadata::Link& link) { copyAddress(link); });
    menu->set_child(*items);
    menu->set_parent(row);
    return *menu;
}

Gtk::Widget& DeveloperPanel::buildResources() {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    const auto& entries = model_.resources();
    Gtk::Label& note = VeruText::label(DeveloperPanelContent::resourcesNote(entries.size()),
                                       {.size = VeruText::captionSize}, VeruText::Style::secondary);
    note.set_wrap(true);
    note.set_xalign(0);
    note.set_margin(10);
    column->append(note);

    // A sorted copy that the rows index by position. It must not change while this list is on
    // show, as nothing here would tell the list view.
    shownResources_ = DeveloperPanelContent::sortedResources(entries);
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* names = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
        names->set_hexpand(true);
        Gtk::Label& name = VeruText::label("", {.size = 12});
        name.set_ellipsize(Pango::EllipsizeMode::END);
        names->append(name);
        Gtk::Label& host = VeruText::label("", {.size = 10}, VeruText::Style::secondary);
        host.set_ellipsize(Pango::EllipsizeMode::END);
        names->append(host);
        row->append(*names);
        row->append(VeruText::label("", {.size = 10}, VeruText::Style::secondary));
        // The first width is for the duration and the second for the size, in the order bind reads
        // them. Fixed widths and right alignment make the figures line up from row to row.
        for (int width : {58, 62}) {
            Gtk::Label& figure = VeruText::label("", {.size = 10.5, .family = VeruText::Family::monospace});
            figure.set_size_request(width, -1);
            figure.set_xalign(1);
            row->append(figure);
        }
        item->set_child(*row);
        item->set_activatable(false);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        const size_t index = positionOf(item);
        auto* row = item->get_child();
        if (!row || index >= shownResources_.size()) return;
        const auto& entry = shownResources_[index];
        // As in the links list, the labels are reached by the order in which setup adds them: the
        // box with name and host, then type, duration and size.
        auto* names = row->get_first_child();
        dynamic_cast<Gtk::Label*>(names->get_first_child())
            ->set_text(DeveloperPanelContent::resourceDisplayName(entry.name));
        dynamic_cast<Gtk::Label*>(names->get_last_child())->set_text(DeveloperPanelContent::resourceHost(entry.name));
        auto* type = dynamic_cast<Gtk::Label*>(names->get_next_sibling());
        type->set_text(entry.type);
        auto* duration = dynamic_cast<Gtk::Label*>(type->get_next_sibling());
        duration->set_text(DeveloperPanelContent::resourceDuration(entry.duration));
        dynamic_cast<Gtk::Label*>(duration->get_next_sibling())
            ->set_text(DeveloperPanelContent::resourceSize(entry.size));
        // The row shows a display name and the host, each cut to fit, so the tooltip gives the
        // full name.
        row->set_tooltip_text(entry.name);
    });
    auto* list = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(positions(shownResources_.size())),
                                                  factory);
    list->set_name("developer-resources");
    list->add_css_class("quarn-developer-list");
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    scroller->set_child(*list);
    column->append(*scroller);

    Gtk::Button& exportButton = smallButton(tr("Export Resource Timing as JSON…"));
    exportButton.set_name("developer-export");
    exportButton.set_halign(Gtk::Align::START);
    exportButton.set_margin(8);
    // Decided when the section is built, from the same entries as the note above the list.
    exportButton.set_sensitive(!entries.empty());
    exportButton.signal_clicked().connect(
        [this] { model_.exportResourceTiming(state_.window(), std::chrono::system_clock::now()); });
    column->append(exportButton);
    return *column;
}

Gtk::Widget& DeveloperPanel::buildSource() {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Source lines are not wrapped, so this scroller also moves sideways, unlike those of the
    // other sections.
    scroller->set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    scroller->add_css_class("veru-bg-subtle-fill");
    sourceView_ = Gtk::make_managed<Gtk::TextView>();
    sourceView_->set_name("developer-source");
    sourceView_->add_css_class("quarn-source-view");
    sourceView_->set_editable(false);
    sourceView_->set_cursor_visible(false);
    sourceView_->set_monospace(true);
    sourceView_->set_wrap_mode(Gtk::WrapMode::NONE);
    sourceView_->set_left_margin(10);
    sourceView_->set_right_margin(10);
    sourceView_->set_top_margin(10);
    sourceView_->set_bottom_margin(10);
    auto tag = sourceView_->get_buffer()->create_tag();
    tag->property_size_points() = 11;
    sourceView_->get_buffer()->set_text(model_.source());
    // A tag covers only text that is in the buffer when it is applied, so this follows set_text.
    sourceView_->get_buffer()->apply_tag(tag, sourceView_->get_buffer()->begin(), sourceView_->get_buffer()->end());
    scroller->set_child(*sourceView_);
    column->append(*scroller);

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    footer->set_margin(8);
    // Computed once from the same source as the text above. New source rebuilds the section, which
    // keeps the two in step.
    Gtk::Label& size = VeruText::label(DeveloperPanelContent::sourceFooter(model_.source()),
                                       {.size = VeruText::captionSize}, VeruText::Style::secondary);
    size.set_name("developer-source-size");
    size.set_hexpand(true);
    size.set_valign(Gtk::Align::CENTER);
    footer->append(size);
    Gtk::Button& copy = smallButton(tr("Copy"));
    copy.set_name("developer-copy");
    copy.signal_clicked().connect([this] { copySource(); });
    footer->append(copy);
    Gtk::Button& save = smallButton(tr("Save…"));
    save.set_name("developer-save");
    save.signal_clicked().connect([this] { model_.saveSource(state_.window()); });
    footer->append(save);
    column->append(*footer);
    return *column;
}

void DeveloperPanel::openInNewTab(const PageMetadata::Link& link) {
    // An address that does not parse opens nothing.
    if (auto address = Url::parse(link.href)) state_.openTab(*address, false, nullptr, nullptr);
}

void DeveloperPanel::copyAddress(const PageMetadata::Link& link) {
    // The address is copied as it stands in the page's link, so one that openInNewTab cannot parse
    // can still be copied. Without a window nothing is copied.
    if (WindowHandle* window = state_.window()) window->copyText(link.href);
}

void DeveloperPanel::copySource() {
    // Takes the whole source from the model, whatever is selected in the text view.
    if (WindowHandle* window = state_.window()) window->copyText(model_.source());
}

}  // namespace quarn
