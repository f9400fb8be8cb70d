/*
 * Connects a history model to a keyed list. A change of the query or of the window's history
 * revision calls reload(), the model reads the visits and calls apply(), and apply() indexes the
 * rows by key, hands them to the list and picks the page of the stack. The list later asks
 * makeRow() for the widgets it needs, by key, and makeRow() finds the row again through rowIndex_
 * in the model's content. In a private window only the notice is built, so list_, stack_, footer_
 * and clear_ stay null.
 */
#include "views/sidebar/HistoryPanel.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "base/Scheduler.hpp"
#include "base/Url.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruRowText.hpp"
#include "design/components/SectionLabel.hpp"
#include "design/components/StateView.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruWidgets.hpp"
#include "library/HistoryStore.hpp"
#include "platform/gtk/TextureImage.hpp"
#include "views/sidebar/KeyedList.hpp"
#include "views/sidebar/SearchField.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowEnvironment.hpp"

#include <gtkmm/separator.h>

namespace quarn {

namespace {

// A null image gives an empty pointer, as does one of another kind, because the cast of null is
// null. The paintable returned holds its own reference to the texture and may outlive the image.
Glib::RefPtr<Gdk::Paintable> paintableOf(const std::shared_ptr<const Image>& image) {
    auto* texture = dynamic_cast<const TextureImage*>(image.get());
    if (!texture) return {};
    return Glib::wrap(texture->texture(), true);
}

}  // namespace

HistoryPanel::HistoryPanel(BrowserWindowState& state, Scheduler& scheduler)
    : Glib::ObjectBase("QuarnHistoryPanel"),
      Gtk::Box(Gtk::Orientation::VERTICAL),
      state_(state),
      model_(*state.profile->history, state.profile->isPrivate, scheduler,
             [&environment = state.environment] { return environment.now(); }, [this] { apply(); }) {
    add_css_class("quarn-history-panel");
    // Returns before the signals are connected, so a private panel follows neither the query nor
    // the history revision. Code that uses the list, stack or footer must allow for null here.
    if (state_.profile->isPrivate) {
        empty_ = Gtk::make_managed<StateView>(
            "eyeglasses", tr("History is not recorded"),
            tr("Pages visited in a private window are not added to history, and its cookies and site data are "
               "discarded when the window closes."),
            Veru::secondary, std::nullopt, nullptr, true);
        empty_->set_vexpand(true);
        append(*empty_);
        return;
    }

    search_ = Gtk::make_managed<SearchField>(query_, tr("Search history"), "history-search");
    append(*search_);

    // The position is ignored: rows are looked up by key, which stays the same when rows above
    // come or go.
    list_ = Gtk::make_managed<KeyedList>([this](const std::string& key, size_t) { return makeRow(key); }, 1);
    list_->list().set_margin_start(10);
    list_->list().set_margin_end(10);
    list_->list().set_margin_bottom(10);
    // A fixed page for the stack; the view inside it is replaced by apply() at each empty result.
    emptyHolder_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* spinner = Gtk::make_managed<VeruProgressIndicator>(std::nullopt, VeruProgressIndicator::Style::spinner, 2);
    spinner->set_valign(Gtk::Align::CENTER);
    spinner->set_halign(Gtk::Align::CENTER);

    stack_ = Gtk::make_managed<Gtk::Stack>();
    stack_->set_vexpand(true);
    // apply() selects the pages by these names, so both places must change together.
    stack_->add(*list_, "list");
    stack_->add(*emptyHolder_, "empty");
    stack_->add(*spinner, "loading");
    append(*stack_);

    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->add_css_class("veru-hairline");
    append(*divider);

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    footer->set_margin(8);
    footer_ = &VeruText::label("", {.size = VeruText::captionSize}, VeruText::Style::secondary);
    footer_->set_hexpand(true);
    footer_->set_valign(Gtk::Align::CENTER);
    footer->append(*footer_);
    clear_ = Gtk::make_managed<Gtk::Button>(tr("Clear History…"));
    clear_->add_css_class("veru-small");
    clear_->set_name("clear-history");
    clear_->signal_clicked().connect([this] { HistoryPanelContent::clearHistory(state_); });
    footer->append(*clear_);
    append(*footer);

    // track_obj ties the connections to the panel's life. A lambda that captures this is not
    // tracked by itself, and the window state outlives the panel, so a later revision would
    // otherwise call into a destroyed one.
    query_.signalChanged().connect(sigc::track_obj([this](const std::string&) { reload(); }, *this));
    state_.historyRevision.signalChanged().connect(sigc::track_obj([this](int) { reload(); }, *this));
    // Comes last, as apply() fills the list, the footer and the stack made above.
    reload();
}

HistoryPanel::~HistoryPanel() = default;

// Read from the model's content, not from the stack, so it also answers for a private panel, which
// has no stack.
std::string HistoryPanel::shownState() const {
    switch (model_.content().state) {
        case HistoryPanelContent::State::privateNotice: return "private";
        case HistoryPanelContent::State::loading: return "loading";
        case HistoryPanelContent::State::empty: return "empty";
        case HistoryPanelContent::State::list: return "list";
    }
    return {};
}

// Does nothing in a private window, where there is no list to fill.
void HistoryPanel::reload() {
    if (!state_.profile->isPrivate) model_.reload(query_());
}

void HistoryPanel::apply() {
    const auto& content = model_.content();
    if (!list_) return;
    // The index holds positions in content.rows, so it is rebuilt with each new content; an old
    // position could name another row or lie past the end. It is ready before the list gets its
    // rows, since makeRow() depends on it.
    rowIndex_.clear();
    for (size_t i = 0; i < content.rows.size(); ++i) rowIndex_.emplace(content.rows[i].keyed().key, i);
    list_->setRows(content.keyedRows());
    footer_->set_text(content.footer);

    switch (content.state) {
        case HistoryPanelContent::State::loading: stack_->set_visible_child("loading"); break;
        case HistoryPanelContent::State::empty: {
            // The title can differ from one empty result to the next, so the view is made anew and
            // the old one is taken out first. empty_ is not reset when the list returns: a view in
            // it does not mean that the empty page is showing.
            if (empty_) emptyHolder_->remove(*empty_);
            empty_ = Gtk::make_managed<StateView>("clock", content.emptyTitle, "", Veru::secondary, std::nullopt,
                                                  nullptr, true);
            empty_->set_vexpand(true);
            emptyHolder_->append(*empty_);
            stack_->set_visible_child("empty");
            break;
        }
        // Only the list state gets here in practice, since a private panel has no list and has
        // already returned.
        default: stack_->set_visible_child("list"); break;
    }
}

// Builds the key the visit's row goes by, so id 42 looks for "visit:42". Null in a private window,
// and while the row has no widget in the list.
LibraryRow* HistoryPanel::visitRow(int64_t id) const {
    return dynamic_cast<LibraryRow*>(list_ ? list_->rowWidget("visit:" + std::to_string(id)) : nullptr);
}

Gtk::Widget* HistoryPanel::makeRow(const std::string& key) {
    auto found = rowIndex_.find(key);
    // For an unknown key the list gets null, which it lays out as a row of no height.
    if (found == rowIndex_.end()) return nullptr;
    const auto& row = model_.content().rows[found->second];
    // A row without a visit is a heading.
    if (!row.visit) {
        auto* label = Gtk::make_managed<SectionLabel>(row.heading);
        label->set_margin_top(8);
        label->set_margin_bottom(1);  // with the list's 1-point spacing, 2 below
        return label;
    }
    // Copied, because the handlers below live as long as the row's widget, while a reload can
    // replace the content this row belongs to.
    const HistoryEntry visit = *row.visit;
    const std::string title = row.displayTitle();
    auto address = Url::parse(visit.url);
    const std::optional<std::string> host =
        address && !address->host().empty() ? std::optional(address->host()) : std::nullopt;
    // One widget draws the icon and the texts: a list makes dozens of rows in a frame.
    auto* line = Gtk::make_managed<VeruRowText>(VeruRowText::Part{title, {.size = 12.5}, Veru::primary},
                                                VeruRowText::Part{row.time, {.size = 10}, Veru::tertiary});
    line->setFavicon(paintableOf(state_.environment.cachedIcon(host)), title, 16, 8);
    line->set_margin_start(6);
    line->set_margin_end(6);
    line->set_size_request(-1, 28);

    // The menu is described when it is asked for, not when the row is made, so rows whose menu
    // stays closed cost nothing for it.
    auto* widget = Gtk::make_managed<LibraryRow>(
        *line, [this, visit](bool ctrl) { HistoryPanelContent::open(state_, visit, ctrl); },
        [this, visit] { return menuOf(visit); });
    VeruWidgets::setTooltip(*widget, visit.url);
    // The line draws its texts itself and has no label inside, so the row's name for screen
    // readers must be set by hand.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    return widget;
}

// The entries capture the window and the visit but not the panel, so they still work if a reload
// or a change of panel removes the row first.
std::vector<RowMenuItem> HistoryPanel::menuOf(const HistoryEntry& visit) {
    // The entries hold the window's state, which outlives every panel of the window.
    auto window = state_.shared_from_this();
    std::vector<RowMenuItem> items{
        {tr("Open in New Tab"), false, [window, visit] { HistoryPanelContent::open(*window, visit, true); }},
        {tr("Delete This Visit"), true, [window, visit] { HistoryPanelContent::deleteVisit(*window, visit); }},
    };
    // The third entry appears only when the visit has a site host; the host is copied into it.
    if (auto host = HistoryPanelContent::siteHost(visit))
        items.push_back({trFormat("Delete All Visits to %s", {*host}), true,
                         [window, host = *host] { HistoryPanelContent::deleteAllVisits(*window, host); }});
    return items;
}

}  // namespace quarn
