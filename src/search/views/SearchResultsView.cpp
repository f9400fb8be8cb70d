/*
 * Shows one search page, with a header of field, kind tabs and filters above a scrolled column,
 * and follows a shared SearchPageModel. Model signals lead to refreshContent, which either updates
 * the shown result list in place through syncSection or replaces the column through
 * rebuildContent. User input goes the other way, to the search actions or straight into the model,
 * and comes back as signals. Long appended pages are built in idle slices, and a separate idle
 * check asks for more results when late rows come into view. The shown* fields record what the
 * column was last built for, so they must be set together with it.
 */
#include "search/views/SearchResultsView.hpp"

#include "app/UserDefaults.hpp"
#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruSearchField.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruWidgets.hpp"
#include "design/components/VeruWidthLimit.hpp"
#include "search/views/AnswerCard.hpp"
#include "search/views/FilterChip.hpp"
#include "search/views/FlowLayout.hpp"
#include "search/views/ImagePreviewView.hpp"
#include "search/views/AspectRatioBin.hpp"
#include "search/views/ImageTile.hpp"
#include "search/views/MasonryLayout.hpp"
#include "search/views/ModeTab.hpp"
#include "search/views/SearchEmptyView.hpp"
#include "search/views/SearchErrorView.hpp"
#include "search/views/VideoCard.hpp"
#include "search/views/VideoPlayerSheet.hpp"
#include "search/views/WebResultRow.hpp"
#include "views/SkeletonBlock.hpp"

#include "design/components/VeruTintedText.hpp"

#include <gdk/gdkkeysyms.h>
#include <pango/pangocairo.h>
#include <giomm/menu.h>
#include <gtkmm/adjustment.h>
#include <glibmm/main.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <unordered_map>

namespace quarn {

namespace P = SearchResultsPresenter;

namespace {

// The bottom value is a base: the constructor adds the caller's bottomInset to it, while the top
// one is used as it is.
constexpr double kPageTop = 14;
constexpr double kPageBottom = 28;
// Shared by both preview fades in setPreview, which multiplies it by 1000 because frame clock
// times are in microseconds.
constexpr int kPreviewFadeMs = 180;
// The main-loop time one turn spends building appended results.
constexpr gint64 kAppendSliceMicroseconds = 6000;

// A container whose children a layout manager places (masonry, flow). Inside
// `scroller` it draws only the children in view: a page of hundreds of tiles
// would otherwise render every picture for each frame. A masonry sizes in full
// only the children within a screen of the view; the others keep their
// contents at their last size until they come near.
class LayoutHost : public Gtk::Widget {
public:
    // The scroller is held by reference and must outlive this widget.
    LayoutHost(const Glib::RefPtr<Gtk::LayoutManager>& layout, Gtk::ScrolledWindow& scroller)
        : Glib::ObjectBase("QuarnResultsLayoutHost"), scroller_(scroller) {
        set_layout_manager(layout);
        // Children are inserted directly with insert_at_end and not through a container class, so
        // they have to be unparented when this widget is destroyed.
        VeruWidgets::unparentChildrenOnDestroy(*this);
        // The masonry asks for the band on demand. Other layouts, such as the flow of related
        // chips, place their children without one.
        if (auto masonry = std::dynamic_pointer_cast<MasonryLayout>(layout)) masonry->setBand([this] { return band(); });
        // Scrolling moves this whole; which children are in view changes with it.
        scrolled_ = scroller_.get_vadjustment()->signal_value_changed().connect([this] {
            queue_draw();
            // A new allocation costs far more than a redraw, so it is asked for only when a held
            // child has come near and needs its contents sized again.
            if (holdsChildNear()) queue_allocate();
        });
    }
    // The scroller's adjustment lives on when a rebuild replaces this widget, and the handler
    // holds this pointer.
    ~LayoutHost() override { scrolled_.disconnect(); }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        graphene_rect_t view;
        // When the view cannot be worked out, clipped is false and the children are all drawn,
        // which is slower but leaves no gaps.
        const bool clipped = visibleRect(view);
        // Walked through the C API: a page of hundreds, every frame.
        GtkWidget* self = GTK_WIDGET(gobj());
        for (GtkWidget* child = gtk_widget_get_first_child(self); child; child = gtk_widget_get_next_sibling(child)) {
            graphene_rect_t bounds;
            // A child is skipped only if its bounds are known and lie wholly outside the view; one
            // without computable bounds is still drawn.
            if (clipped && gtk_widget_compute_bounds(child, self, &bounds) &&
                !graphene_rect_intersection(&bounds, &view, nullptr))
                continue;
            gtk_widget_snapshot_child(self, child, snapshot->gobj());
        }
    }

private:
    // Gives the scroller's bounds in this widget's coordinates, the same space as the children's
    // bounds in snapshot_vfunc. Returns false when the two widgets cannot be related.
    bool visibleRect(graphene_rect_t& view) const {
        return gtk_widget_compute_bounds(GTK_WIDGET(scroller_.gobj()), GTK_WIDGET(const_cast<GtkWidget*>(gobj())),
                                         &view);
    }

    // The view and a screen above and below it, in this widget's rows. Taken
    // from the adjustment, which is ahead of the widgets' positions in a scroll.
    MasonryLayout::Band band() const {
        // ScrolledWindow wraps a child that cannot scroll by itself in a viewport, so the scrolled
        // content is the viewport's first child. Its coordinates do not move with the scroll.
        Gtk::Widget* viewport = const_cast<Gtk::ScrolledWindow&>(scroller_).get_child();
        Gtk::Widget* content = viewport ? viewport->get_first_child() : nullptr;
        graphene_rect_t self;
        // Without a position there is no band, and holdsChildNear then reports nothing.
        if (!content || !gtk_widget_compute_bounds(GTK_WIDGET(const_cast<GtkWidget*>(gobj())), content->gobj(), &self))
            return std::nullopt;
        const auto adjustment = scroller_.get_vadjustment();
        // Subtracting this widget's offset turns the scroll value into its own rows. With a value
        // of 1000, an offset of 100 and a page of 800, top is 900 and the band runs from 100 to
        // 2500.
        const double top = adjustment->get_value() - self.origin.y, page = adjustment->get_page_size();
        return std::pair(top - page, top + 2 * page);
    }

    // Whether a scroll brought a held child into the band.
    bool holdsChildNear() {
        const auto near = band();
        if (!near) return false;
        GtkWidget* self = GTK_WIDGET(gobj());
        for (GtkWidget* child = gtk_widget_get_first_child(self); child; child = gtk_widget_get_next_sibling(child)) {
            const AspectRatioBin* bin = AspectRatioBin::of(child);
            graphene_rect_t bounds;
            // Only a bin that is holding its contents counts. The comparison is strict, so a child
            // that merely touches the band's edge is not yet near.
            if (bin && bin->childHeld() && gtk_widget_compute_bounds(child, self, &bounds) &&
                bounds.origin.y + bounds.size.height > near->first && bounds.origin.y < near->second)
                return true;
        }
        return false;
    }

    Gtk::ScrolledWindow& scroller_;
    sigc::connection scrolled_;
};

// The product title, filled with the brand gradient.
class GradientTitle : public Gtk::Label {
public:
    // The font is set before the first measure, as the gradient outline in snapshot_vfunc is drawn
    // from the label's own layout.
    GradientTitle() : Gtk::Label("Quarn Search") {
        VeruText::setFont(*this, {.size = 17, .weight = VeruText::bold, .family = VeruText::Family::rounded});
        // Exposes the title as a level 1 heading to assistive tools. The -1 ends the argument list
        // of the call below.
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr);
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LEVEL, 1, -1);
    }

protected:
    // The text's outline filled with the gradient, top-leading to bottom-trailing.
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const int w = get_width(), h = get_height();
        const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(w), float(h));
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
        int lx = 0, ly = 0;
        // The layout does not start at the widget's corner when the label has spare room. These
        // offsets put the outline where the label itself would draw its text.
        get_layout_offsets(lx, ly);
        cairo_move_to(cr, lx, ly);
        pango_cairo_layout_path(cr, const_cast<PangoLayout*>(get_layout()->gobj()));
        // The gradient runs over the widget's whole box and not the text's extents, so a wider
        // allocation stretches the colours.
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, w, h);
        cairo_pattern_add_color_stop_rgb(gradient, 0, 0.486, 0.361, 1);
        cairo_pattern_add_color_stop_rgb(gradient, 0.5, 0.184, 0.42, 1);
        cairo_pattern_add_color_stop_rgb(gradient, 1, 0.133, 0.827, 0.933);
        cairo_set_source(cr, gradient);
        cairo_fill(cr);
        // cairo_set_source took its own reference, so this one is released here. Destroying the
        // context afterwards ends the drawing recorded for the snapshot node.
        cairo_pattern_destroy(gradient);
        cairo_destroy(cr);
    }
};

// A new widget's first measure styles it and lays out its text: done here, in
// the slice that built it, so the window's next size check finds it measured.
void measureOnce(Gtk::Widget& widget, const Gtk::Widget& section) {
    // The -1 passed as the size means no constraint from the other orientation. The results are
    // thrown away, since the point is the work GTK keeps from measuring.
    int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
    widget.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    // A vertical box gives its rows its full width, so the height can be measured for it ahead of
    // layout. In a grid or masonry a child's width is not the section's. GTK does not accept a
    // width below the minimum: a section of 700 and a minimum of 720 measure at 720.
    if (dynamic_cast<const Gtk::Box*>(&section) && section.get_width() > 0)
        widget.measure(Gtk::Orientation::VERTICAL, std::max(minimum, section.get_width()), minimum, natural,
                       minimumBaseline, naturalBaseline);
}

// Takes the first child again after each removal, because removing changes the sibling chain.
// Managed children are destroyed here unless something else holds a reference, so raw pointers to
// them must be reset by the caller.
void clear(Gtk::Box& box) {
    while (Gtk::Widget* child = box.get_first_child()) box.remove(*child);
}

// Used for the attribution and the video note. Wrapping lets a long text grow downwards and not
// force the column wider.
Gtk::Label& captionLabel(const std::string& text) {
    auto& label = VeruText::label(text, {.size = VeruText::captionSize}, VeruText::Style::tertiary);
    label.set_wrap(true);
    return label;
}

// Whether `child` overlaps the visible part of the scroller. Positions are
// taken in the scrolled content, which scrolling does not move, against the
// adjustment's visible range, so a check right after a scroll is exact.
bool inViewport(Gtk::Widget& child, Gtk::ScrolledWindow& scroller) {
    Gtk::Widget* viewport = scroller.get_child();
    Gtk::Widget* content = viewport ? viewport->get_first_child() : nullptr;
    graphene_rect_t r;
    // An unmapped child, or one whose position cannot be computed, counts as out of view, so it
    // cannot trigger loading.
    if (!content || !child.get_mapped() || !gtk_widget_compute_bounds(child.gobj(), content->gobj(), &r)) return false;
    const auto adjustment = scroller.get_vadjustment();
    const double top = adjustment->get_value(), bottom = top + adjustment->get_page_size();
    // A height of zero means the row has not been placed yet, and its position says nothing. For a
    // view from 1000 to 1800, a row of height 50 at 1790 counts as visible, and one at 1800 does
    // not.
    return r.size.height > 0 && r.origin.y < bottom && r.origin.y + r.size.height > top;
}

}  // namespace

SearchResultsView::SearchResultsView(std::shared_ptr<SearchPageModel> model, SearchActions actions,
                                     UserDefaults* defaults, double topInset, double bottomInset,
                                     RemoteImageSource* images)
    : model_(std::move(model)), actions_(std::move(actions)), defaults_(defaults), images_(images) {
    add_css_class("quarn-search-results");
    add_css_class("veru-bg-background");
    set_hexpand(true);
    set_vexpand(true);
    // With no defaults object videoGrid_ keeps its initial value; with one, a missing entry falls
    // back to the presenter's default.
    if (defaults_)
        videoGrid_ = defaults_->boolValue(P::kVideoGridKey).value_or(P::kVideoGridDefault);

    page_.set_margin_top(int(topInset));
    set_child(page_);
    // Creates the tabs, chips and filter actions that refreshHeader uses, so it has to come before
    // the first refresh at the end of this constructor.
    page_.append(buildHeader());
    auto& divider = *Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    page_.append(divider);

    // The scroll area: a column limited by kind, centred, padded.
    auto* limit = Gtk::make_managed<VeruWidthLimit>(int(P::columnLimit(model_->kind())),
                                                    VeruWidthLimit::Placement::centred);
    column_.set_margin_start(int(P::kHorizontalPadding));
    column_.set_margin_end(int(P::kHorizontalPadding));
    column_.set_margin_top(int(kPageTop));
    column_.set_margin_bottom(int(kPageBottom + bottomInset));
    column_.append(content_);
    limit->setChild(&column_);
    // Keeps a short column at the top of the view and not stretched over its height.
    limit->set_valign(Gtk::Align::START);
    // Without horizontal scrolling the content is given the scroller's width, which the rows wrap
    // to and the width limit then narrows.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    // The limit is not scrollable, so GTK puts a viewport between it and the scroller.
    // rebuildContent, inViewport and LayoutHost::band all reach the content through that extra
    // level.
    scroller_.set_child(*limit);
    page_.append(scroller_);

    // Load-more triggers fire as rows come into view, on scrolling and on layout.
    auto adjustment = scroller_.get_vadjustment();
    // The value changes on scrolling, while the other signal reports a new range or page size, as
    // after results are added or the window is resized.
    connections_.push_back(adjustment->signal_value_changed().connect([this] { scheduleTriggerCheck(); }));
    connections_.push_back(adjustment->signal_changed().connect([this] { scheduleTriggerCheck(); }));

    // The keyboard selection; every key it does not use goes on.
    keys_ = Gtk::EventControllerKey::create();
    // In the capture phase the keys arrive here before the focused child sees them. Otherwise the
    // search field or a focused row could use up arrows and Return first.
    keys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys_->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            // Arrow and Return presses with a modifier are shortcuts of something else and pass
            // through. Lock keys are not in the mask, so Caps Lock does not disable the selection.
            if ((state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                          Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::SUPER_MASK)) !=
                Gdk::ModifierType{})
                return false;
            return handleKey(keyval);
        },
        false);
    add_controller(keys_);

    // Ties a model property to a method that takes no value: the method reads the model again. The
    // connections are stored because the shared model may outlive this view.
    auto watch = [this](auto& property, auto callback) {
        connections_.push_back(property.signalChanged().connect([this, callback](const auto&) { (this->*callback)(); }));
    };
    watch(model_->query, &SearchResultsView::queryOrKindChanged);
    watch(model_->kind, &SearchResultsView::queryOrKindChanged);
    watch(model_->timeRange, &SearchResultsView::refreshHeader);
    watch(model_->videoSource, &SearchResultsView::refreshHeader);
    // Any of these properties can change what the column shows. refreshContent compares against
    // the shown* fields, so several signals for one model update do not each cause a rebuild.
    for (auto callback : {&SearchResultsView::refreshContent}) {
        watch(model_->phase, callback);
        watch(model_->web, callback);
        watch(model_->images, callback);
        watch(model_->videos, callback);
        watch(model_->failedImages, callback);
        watch(model_->answer, callback);
        watch(model_->related, callback);
        watch(model_->notices, callback);
        watch(model_->provider, callback);
        watch(model_->hasMore, callback);
        watch(model_->isLoadingMore, callback);
        watch(model_->loadMoreError, callback);
    }

    // Measured sizes change the shape of tiles already shown and not the list, so they skip
    // refreshContent and its footer and trigger work.
    watch(model_->measuredSizes, &SearchResultsView::refreshTileShapes);

    draft = model_->query();
    refreshHeader();
    // Called directly and not through refreshContent, since nothing has been built yet that the
    // new content could be compared with.
    rebuildContent(P::content(*model_));
}

// The idle handlers, the paint handler and the model's signals call back through this pointer, so
// they are cut before the members go.
SearchResultsView::~SearchResultsView() {
    triggerCheck_.disconnect();
    pendingResults_.disconnect();
    for (auto& connection : connections_) connection.disconnect();
    if (player_) player_->dismiss();
}

Gtk::Widget& SearchResultsView::buildHeader() {
    auto& header = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    header.add_css_class("quarn-search-results-header");
    header.set_margin_start(int(P::kHorizontalPadding));
    header.set_margin_end(int(P::kHorizontalPadding));
    header.set_margin_top(12);
    header.set_margin_bottom(8);

    auto& row1 = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row1.append(*Gtk::make_managed<GradientTitle>());
    VeruSearchField::Options options;
    options.placeholder = tr("Search the web with Quarn Search");
    options.height = 36;
    options.fontSize = 15;
    options.radius = 18;
    options.identifier = "quarn-results-search-field";
    options.onSubmit = [this] {
        // Submits the text being edited, with the kind currently shown. The model's own query may
        // still be the earlier one.
        if (actions_.search) actions_.search(draft(), model_->kind());
    };
    field_ = Gtk::make_managed<VeruSearchField>(draft, options);
    gtk_accessible_update_property(GTK_ACCESSIBLE(field_->entry().gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tr("Search query").c_str(), -1);
    field_->set_size_request(-1, 36);
    // Up to 620 wide while there is room; the space after it takes the rest.
    auto* fieldLimit = Gtk::make_managed<VeruWidthLimit>(int(P::kSearchFieldMaxWidth),
                                                         VeruWidthLimit::Placement::leading, true);
    fieldLimit->setChild(field_);
    row1.append(*fieldLimit);
    auto& rowSpace = *Gtk::make_managed<Gtk::Box>();
    // An empty expanding box takes the width left over once the field has reached its limit, which
    // keeps the field at the leading side.
    rowSpace.set_hexpand(true);
    row1.append(rowSpace);
    header.append(row1);

    auto& row2 = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    for (SearchKind kind : {SearchKind::web, SearchKind::images, SearchKind::videos}) {
        // Tabs start unselected; refreshHeader marks the one that matches the model, so a click
        // does not move the mark until the model's kind changes.
        auto* tab = Gtk::make_managed<ModeTab>(kind, false, [this, kind] {
            // Choosing the kind already shown would only repeat the same search.
            if (kind == model_->kind()) return;
            // Uses the query that was searched, not the draft, so half-typed text in the field is
            // not sent by changing tabs.
            if (actions_.search) actions_.search(model_->query(), kind);
        });
        modeTabs_.push_back(tab);
        row2.append(*tab);
    }
    auto& space = *Gtk::make_managed<Gtk::Box>();
    space.set_hexpand(true);
    space.set_size_request(8, -1);
    row2.append(space);

    // The filters write the model at once through stateful radio actions.
    filterActions_ = Gio::SimpleActionGroup::create();
    sourceAction_ = Gio::SimpleAction::create_radio_string("source", "");
    // With a handler connected, GIO no longer changes the action's state by itself. The handler
    // writes just the model, and refreshHeader then moves the state and with it the menu's radio
    // mark.
    sourceAction_->signal_activate().connect([this](const Glib::VariantBase& value) {
        const auto raw = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
        // The menu's first entry has an empty target, which clears the filter. Other targets are
        // the raw names from the case table, parsed back to the enum here.
        model_->videoSource = raw.empty() ? std::nullopt : enumFromText<VideoSource>(raw.raw());
    });
    dateAction_ = Gio::SimpleAction::create_radio_string("date", "");
    dateAction_->signal_activate().connect([this](const Glib::VariantBase& value) {
        const auto raw = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
        model_->timeRange = raw.empty() ? std::nullopt : enumFromText<SearchTimeRange>(raw.raw());
    });
    filterActions_->add_action(sourceAction_);
    filterActions_->add_action(dateAction_);
    // The prefix has to match the one in the menus' detailed action names, such as results.source
    // and results.date; otherwise their items would find no action and stay disabled.
    insert_action_group("results", filterActions_);

    auto sourceMenu = Gio::Menu::create();
    auto sourceSection = Gio::Menu::create();
    sourceSection->append(tr("All platforms"), "results.source::");
    // The part after the double colon becomes the action's string target, and it equals the text
    // refreshHeader sets as state, so the current choice is marked.
    for (const auto& c : kVideoSourceCases)
        sourceSection->append(title(c.value), std::string("results.source::") + std::string(c.raw));
    sourceMenu->append_section(tr("Source"), sourceSection);
    sourceMenu_ = Gtk::make_managed<Gtk::MenuButton>();
    sourceMenu_->set_has_frame(false);
    sourceMenu_->set_menu_model(sourceMenu);
    sourceChip_ = Gtk::make_managed<FilterChip>("", "play.tv", false);
    sourceMenu_->set_child(*sourceChip_);
    row2.append(*sourceMenu_);

    layoutToggle_ = Gtk::make_managed<Gtk::Button>();
    layoutToggle_->add_css_class("veru-plain-button");
    layoutToggle_->set_size_request(28, 26);
    layoutToggle_->set_valign(Gtk::Align::CENTER);
    // Made without a symbol: refreshHeader picks the one that fits the current layout, and relies
    // on this being the button's child.
    auto* toggleIcon = Gtk::make_managed<VeruSymbolView>("", 14);
    toggleIcon->setColor(Veru::secondary);
    layoutToggle_->set_child(*toggleIcon);
    layoutToggle_->signal_clicked().connect([this] { setVideoGrid(!videoGrid_); });
    row2.append(*layoutToggle_);

    auto dateMenu = Gio::Menu::create();
    auto dateSection = Gio::Menu::create();
    dateSection->append(tr("Any time"), "results.date::");
    for (const auto& c : kSearchTimeRangeCases)
        dateSection->append(title(c.value), std::string("results.date::") + std::string(c.raw));
    dateMenu->append_section(tr("Date"), dateSection);
    dateMenu_ = Gtk::make_managed<Gtk::MenuButton>();
    dateMenu_->set_has_frame(false);
    dateMenu_->set_menu_model(dateMenu);
    dateChip_ = Gtk::make_managed<FilterChip>("", "calendar", false);
    dateMenu_->set_child(*dateChip_);
    row2.append(*dateMenu_);
    header.append(row2);
    return header;
}

// Brings the whole header in line with the model and videoGrid_. It may run at any time after
// buildHeader and triggers no search itself.
void SearchResultsView::refreshHeader() {
    const SearchKind kind = model_->kind();
    for (ModeTab* tab : modeTabs_) tab->setSelected(tab->kind() == kind);

    const auto source = P::sourceChip(model_->videoSource());
    sourceChip_->caption().setText(source.text);
    sourceChip_->setActive(source.isActive);
    sourceMenu_->set_visible(P::showsSourceMenu(kind));
    // Changing the state does not activate the action, so writing the model's value back here
    // cannot loop into the model again.
    sourceAction_->change_state(Glib::Variant<Glib::ustring>::create(
        model_->videoSource() ? std::string(enumText(*model_->videoSource())) : std::string()));

    const auto date = P::dateChip(model_->timeRange());
    dateChip_->caption().setText(date.text);
    dateChip_->setActive(date.isActive);
    dateAction_->change_state(Glib::Variant<Glib::ustring>::create(
        model_->timeRange() ? std::string(enumText(*model_->timeRange())) : std::string()));

    // The toggle and the source menu are hidden and not removed, so their state is already right
    // when the kind that uses them returns.
    layoutToggle_->set_visible(P::showsLayoutToggle(kind));
    // The cast is unchecked and holds as long as buildHeader gives the button a VeruSymbolView as
    // its child.
    static_cast<VeruSymbolView*>(layoutToggle_->get_child())->setSymbol(P::layoutToggleSymbol(videoGrid_));
    const std::string label = P::layoutToggleLabel(videoGrid_);
    layoutToggle_->set_tooltip_text(label);
    gtk_accessible_update_property(GTK_ACCESSIBLE(layoutToggle_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   label.c_str(), -1);
}

// The field is changed before the refreshes because both read it. With videos shown,
// refreshContent finds shownGrid_ different and rebuilds, since grid and list use different
// containers. For other kinds the list is kept.
void SearchResultsView::setVideoGrid(bool grid) {
    if (grid == videoGrid_) return;
    videoGrid_ = grid;
    if (defaults_) defaults_->setBool(P::kVideoGridKey, grid);
    refreshHeader();
    refreshContent();
}

void SearchResultsView::queryOrKindChanged() {
    // A new search starts at the top with nothing selected; the field shows it.
    draft = model_->query();
    // Cleared before refreshContent, because new rows read selection_ while they are made.
    selection_.reset();
    scroller_.get_vadjustment()->set_value(0);
    refreshHeader();
    refreshContent();
}

// Searches the built widgets in order. It returns null for an unknown id and also for a result
// still waiting for its slice in syncSection.
Gtk::Widget* SearchResultsView::resultWidget(const std::string& id) const {
    for (const auto& [key, widget] : resultWidgets_)
        if (key == id) return widget;
    return nullptr;
}

void SearchResultsView::refreshContent() {
    const auto content = P::content(*model_);
    // The layout choice matters for videos only. A new query or kind is a different section even
    // if results are shown before and after, and so gets new containers.
    const bool sameSection = content == P::Content::results && shownContent_ == P::Content::results &&
                             shownKind_ == model_->kind() && shownQuery_ == model_->query() &&
                             (model_->kind() != SearchKind::videos || shownGrid_ == videoGrid_);
    if (sameSection) {
        syncSection();
        return;
    }
    // A state view is rebuilt only when what it shows changed, so that its
    // buttons survive unrelated updates of the model.
    if (content != P::Content::results && content == shownContent_ && shownKind_ == model_->kind() &&
        shownQuery_ == model_->query() && shownHasFilters_ == P::hasFilters(*model_) &&
        shownError_ == model_->phase().error())
        return;
    // Reached when the state changes, as from placeholders to results, or when one of the recorded
    // inputs differs.
    rebuildContent(content);
}

// Empties the column and builds the given content from nothing. Use refreshContent for ordinary
// updates, as this loses the widgets' state.
void SearchResultsView::rebuildContent(P::Content content) {
    // A queued slice would add rows to a section that is about to be replaced.
    pendingResults_.disconnect();
    clear(content_);
    resultWidgets_.clear();
    relatedChips_.clear();
    inView_.clear();
    // Clearing content_ has destroyed the widgets these point to. Later code tests several of them
    // for null, so they must be reset before anything is built.
    stateView_ = section_ = nullptr;
    footer_ = footerControlBox_ = nullptr;
    footerButton_ = nullptr;
    footerMessage_ = nullptr;
    footerProgress_ = nullptr;
    attribution_ = nullptr;
    videoNote_ = nullptr;
    // From here on the shown* fields describe the new column. They are written before building,
    // because syncSection and refreshSelection already run during it and the latter reads
    // shownContent_.
    shownContent_ = content;
    shownKind_ = model_->kind();
    shownQuery_ = model_->query();
    shownGrid_ = videoGrid_;
    shownHasFilters_ = P::hasFilters(*model_);
    shownError_ = model_->phase().error();
    // The width limit depends on the kind, so it is set again on the same wrapper that the
    // constructor placed inside the viewport.
    if (auto* viewport = scroller_.get_child())
        if (auto* limit = dynamic_cast<VeruWidthLimit*>(viewport->get_first_child()))
            limit->setLimit(int(P::columnLimit(model_->kind())));

    switch (content) {
        case P::Content::placeholders: buildPlaceholders(); break;
        // The presenter's error content must go with an error in the model's phase, since it is
        // dereferenced here.
        case P::Content::error: {
            auto* view = Gtk::make_managed<SearchErrorView>(*model_->phase().error(), [this] { model_->search(true); });
            stateView_ = view;
            content_.append(*view);
            break;
        }
        case P::Content::empty: {
            auto* view = Gtk::make_managed<SearchEmptyView>(model_->query(), model_->kind(), P::hasFilters(*model_),
                                                             [this] {
                                                                 // Clears both filters in the model; refreshHeader
                                                                 // hears of each change and updates the chips and
                                                                 // menu marks.
                                                                 model_->timeRange = std::nullopt;
                                                                 model_->videoSource = std::nullopt;
                                                             });
            stateView_ = view;
            content_.append(*view);
            break;
        }
        case P::Content::results:
            // Results come first and the footer below them. During buildSection the footer does
            // not exist yet, so the refreshFooter call inside it returns early, and buildFooter
            // does its own refresh.
            buildSection();
            buildFooter();
            break;
    }
    scheduleTriggerCheck();
}

void SearchResultsView::buildPlaceholders() {
    Gtk::Widget* group = nullptr;
    switch (model_->kind()) {
        case SearchKind::web: {
            auto& rows = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 26);
            for (size_t i = 0; i < P::kWebPlaceholderRows; ++i) {
                auto& row = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
                auto& top = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
                top.append(*Gtk::make_managed<SkeletonBlock>(18, 18, 4));
                top.append(*Gtk::make_managed<SkeletonBlock>(10, 150, 5));
                row.append(top);
                row.append(*Gtk::make_managed<SkeletonBlock>(17, 380, 5));
                row.append(*Gtk::make_managed<SkeletonBlock>(11, std::nullopt, 5));
                row.append(*Gtk::make_managed<SkeletonBlock>(11, 420, 5));
                // Blocks with a fixed width must not be stretched across the row, so all children
                // start at the leading edge.
                for (auto* child = row.get_first_child(); child; child = child->get_next_sibling())
                    child->set_halign(Gtk::Align::START);
                // The second last child is the bar made without a width. It has to fill the row,
                // as starting at the leading edge would leave it at its minimum width.
                row.get_last_child()->get_prev_sibling()->set_halign(Gtk::Align::FILL);
                rows.append(row);
            }
            group = &rows;
            break;
        }
        case SearchKind::images: {
            // Uses the same column width and spacing as the real image section, so the columns
            // stay where they are when results replace the blocks.
            auto* masonry = Gtk::make_managed<LayoutHost>(MasonryLayout::create(P::kImageColumnWidth, P::kImageSpacing), scroller_);
            for (size_t i = 0; i < P::kImagePlaceholderBlocks; ++i)
                Gtk::make_managed<SkeletonBlock>(P::imagePlaceholderHeight(i), std::nullopt, 10)->insert_at_end(*masonry);
            group = masonry;
            break;
        }
        case SearchKind::videos: {
            auto& grid = *Gtk::make_managed<Gtk::FlowBox>();
            grid.set_selection_mode(Gtk::SelectionMode::NONE);
            grid.set_homogeneous(true);
            grid.set_column_spacing(18);
            grid.set_row_spacing(22);
            // Raises FlowBox's default of seven per line, so that wide windows can fit more
            // columns. The minimum width of the cells decides how many really fit.
            grid.set_max_children_per_line(12);
            for (size_t i = 0; i < P::kVideoPlaceholderCells; ++i) {
                auto& cell = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
                cell.set_size_request(int(P::kVideoPlaceholderMinimumColumn), -1);
                cell.append(*Gtk::make_managed<SkeletonBlock>(150, std::nullopt, 10));
                cell.append(*Gtk::make_managed<SkeletonBlock>(14, std::nullopt, 5));
                auto* last = Gtk::make_managed<SkeletonBlock>(11, 140, 5);
                last->set_halign(Gtk::Align::START);
                cell.append(*last);
                grid.append(cell);
            }
            group = &grid;
            break;
        }
    }
    group->add_css_class("quarn-results-placeholders");
    // The blocks carry no text, so the group as a whole is labelled for assistive tools.
    gtk_accessible_update_property(GTK_ACCESSIBLE(group->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tr("Loading results").c_str(), -1);
    stateView_ = group;
    content_.append(*group);
}

// Makes the containers for the current kind and leaves section_ pointing at the one that takes the
// results. The widgets themselves come from syncSection, so first build and later updates share
// one path.
void SearchResultsView::buildSection() {
    switch (model_->kind()) {
        case SearchKind::web: {
            auto& stack = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 22);
            if (model_->answer()) stack.append(*Gtk::make_managed<AnswerCard>(*model_->answer(), model_->query()));
            auto& rows = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 22);
            // Only the inner box is the section. The answer card and the related searches are its
            // siblings, so syncSection can treat the section's children as result rows and nothing
            // else.
            section_ = &rows;
            stack.append(rows);
            if (!model_->related().empty()) {
                auto& block = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
                block.set_margin_top(6);
                block.append(VeruText::label(tr("Related from your searches"),
                                             {.size = VeruText::headlineSize, .weight = VeruText::semibold}));
                auto* flow = Gtk::make_managed<LayoutHost>(FlowLayout::create(8), scroller_);
                for (const std::string& text : model_->related()) {
                    auto* chip = Gtk::make_managed<Gtk::Button>();
                    chip->add_css_class("veru-plain-button");
                    chip->add_css_class("quarn-related-chip");
                    auto& inner = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
                    inner.append(*Gtk::make_managed<VeruSymbolView>("clock.arrow.circlepath", 12));
                    auto& label = VeruText::label(text, {.size = VeruText::calloutSize});
                    label.set_ellipsize(Pango::EllipsizeMode::END);
                    label.set_single_line_mode(true);
                    inner.append(label);
                    chip->set_child(inner);
                    // The text is captured by copy, because the model's list may have changed by
                    // the time of the click. Related searches run as web searches.
                    chip->signal_clicked().connect([this, text] {
                        if (actions_.search) actions_.search(text, SearchKind::web);
                    });
                    chip->insert_at_end(*flow);
                    relatedChips_.push_back(chip);
                }
                block.append(*flow);
                stack.append(block);
            }
            content_.append(stack);
            break;
        }
        case SearchKind::images: {
            // A custom host and not a stock container, so syncSection adds and removes tiles here
            // by parenting them directly.
            auto* masonry = Gtk::make_managed<LayoutHost>(MasonryLayout::create(P::kImageColumnWidth, P::kImageSpacing), scroller_);
            section_ = masonry;
            content_.append(*masonry);
            break;
        }
        case SearchKind::videos: {
            // The grid has equal columns that wrap with the width, and the list is a plain
            // vertical box. The spacing matches the placeholders' grid.
            if (videoGrid_) {
                auto* grid = Gtk::make_managed<Gtk::FlowBox>();
                grid->set_selection_mode(Gtk::SelectionMode::NONE);
                grid->set_homogeneous(true);
                grid->set_column_spacing(18);
                grid->set_row_spacing(22);
                grid->set_max_children_per_line(12);
                grid->set_valign(Gtk::Align::START);
                section_ = grid;
            } else {
                section_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
            }
            content_.append(*section_);
            // Has to exist before syncSection runs, as that decides whether the note is visible.
            videoNote_ = &captionLabel(P::videoNote());
            videoNote_->set_margin_top(14);
            content_.append(*videoNote_);
            break;
        }
    }
    // With no result widgets kept, this builds the first page completely in one go.
    syncSection();
}

void SearchResultsView::syncSection() {
    // Widgets are keyed by result id: kept ones stay, new ones are added, gone ones leave.
    std::vector<std::string> ids;
    // Called only within this run of syncSection, which is why the image case may hold the local
    // list by reference. A later slice makes a new one from the model as it is then.
    std::function<Gtk::Widget*(size_t)> make;
    const SearchKind kind = model_->kind();
    // Taken once for this run, so the ids and the tiles come from the same list. Other kinds leave
    // it empty.
    const auto images = kind == SearchKind::images ? model_->visibleImages() : std::vector<ImageResult>();
    switch (kind) {
        case SearchKind::web:
            for (const auto& r : model_->web()) ids.push_back(r.id);
            make = [this](size_t i) -> Gtk::Widget* {
                // A row built in a later slice still gets the right selection, because selection_
                // is compared with its index here.
                return Gtk::make_managed<WebResultRow>(model_->web()[i], model_->query(), selection_ == i, actions_);
            };
            break;
        case SearchKind::images:
            for (const auto& r : images) ids.push_back(r.id);
            make = [this, &images](size_t i) -> Gtk::Widget* {
                const ImageResult image = images[i];
                // The tile's height follows from the column's width and the picture's shape.
                auto* frame = Gtk::make_managed<AspectRatioBin>(model_->aspectRatio(image));
                // The click handler keeps its own copy of the image, as the local list is gone
                // when the tile is clicked.
                frame->setChild(Gtk::make_managed<ImageTile>(image, model_, [this, image] { setPreview(image); }, images_));
                return frame;
            };
            break;
        case SearchKind::videos:
            for (const auto& r : model_->videos()) ids.push_back(r.id);
            make = [this](size_t i) -> Gtk::Widget* {
                const VideoResult video = model_->videos()[i];
                auto* card = Gtk::make_managed<VideoCard>(video, model_->query(), actions_, !videoGrid_,
                                                          [this, video] { play(video); }, images_);
                // In the grid this minimum decides how many columns fit. List rows take the full
                // width and need none.
                if (videoGrid_) card->set_size_request(int(P::kVideoGridMinimumColumn), -1);
                return card;
            };
            break;
    }

    // The removal has to go through the container: a FlowBox wraps each card in a child of its
    // own, and unparenting the card alone would leave an empty cell behind.
    auto remove = [this](Gtk::Widget* widget) {
        if (auto* box = dynamic_cast<Gtk::Box*>(section_)) box->remove(*widget);
        else if (auto* flow = dynamic_cast<Gtk::FlowBox*>(section_)) flow->remove(*widget);
        else widget->unparent();
    };
    // Drop widgets whose result is gone (a failed image, a shorter reload).
    std::vector<std::pair<std::string, Gtk::Widget*>> kept;
    for (auto& entry : resultWidgets_) {
        if (std::ranges::find(ids, entry.first) != ids.end()) kept.push_back(entry);
        else remove(entry.second);
    }
    // Anything out of order means a different list: start over.
    bool prefix = kept.size() <= ids.size();
    for (size_t i = 0; prefix && i < kept.size(); ++i) prefix = kept[i].first == ids[i];
    if (!prefix) {
        for (auto& entry : kept) remove(entry.second);
        kept.clear();
    }
    // A first page is built whole. Results appended below it are built and
    // measured in slices of the main loop's time, so that a page of rows
    // (about a millisecond each to make, style and lay out their text) never
    // holds up the frames and input of the page already shown. While a slice
    // is queued, other updates of the model leave the building to it.
    const bool appending = !kept.empty();
    const bool sliceQueued = appending && prefix && pendingResults_.connected();
    // Also stops a slice left over from a list that has just been replaced, so that the complete
    // build below is not followed by a stray run.
    if (!sliceQueued) pendingResults_.disconnect();
    resultWidgets_ = std::move(kept);
    const gint64 sliceEnd = g_get_monotonic_time() + kAppendSliceMicroseconds;
    size_t built = 0;
    // Starts after the kept widgets: with 20 kept and 30 ids, it makes indices 20 to 29. With a
    // slice queued it makes none.
    for (size_t i = resultWidgets_.size(); i < ids.size() && !sliceQueued; ++i, ++built) {
        // The time is checked only after one widget is built, so that a slice always moves
        // forward, even if a single row takes longer than its share.
        if (appending && built > 0 && g_get_monotonic_time() >= sliceEnd) break;
        Gtk::Widget* widget = make(i);
        if (auto* box = dynamic_cast<Gtk::Box*>(section_)) box->append(*widget);
        else if (auto* flow = dynamic_cast<Gtk::FlowBox*>(section_)) flow->append(*widget);
        else widget->insert_at_end(*section_);
        resultWidgets_.emplace_back(ids[i], widget);
        if (appending) measureOnce(*widget, *section_);
    }
    if (resultWidgets_.size() < ids.size() && !pendingResults_.connected()) {
        pendingResults_ = Glib::signal_idle().connect([this] {
            // Must come before the call: syncSection would otherwise see a slice still queued and
            // build nothing. It queues the next slice itself if results remain.
            pendingResults_.disconnect();
            syncSection();
            return false;
        });
    }
    if (videoNote_) videoNote_->set_visible(P::showsVideoNote(*model_));
    // Removed rows shift the indices of those after them, so the mark is set again on the rows
    // that stay.
    refreshSelection();
    refreshFooter();
    // New rows may already be in view without any scrolling, and in that case no scroll signal
    // would ask for the check.
    scheduleTriggerCheck();
}

void SearchResultsView::refreshTileShapes() {
    // A picture without a known size takes its shape once it has loaded.
    if (model_->kind() != SearchKind::images) return;
    // The keys are views into the ids held by resultWidgets_, which does not change during this
    // method. The map avoids a search through all tiles for each image.
    std::unordered_map<std::string_view, Gtk::Widget*> shown;
    for (const auto& [id, widget] : resultWidgets_) shown.emplace(id, widget);
    for (const ImageResult& image : model_->visibleImages()) {
        auto it = shown.find(image.id);
        // An image may have no tile yet while its slice is waiting. It gets the current ratio when
        // syncSection makes it.
        if (it == shown.end()) continue;
        if (auto* frame = dynamic_cast<AspectRatioBin*>(it->second)) frame->setRatio(model_->aspectRatio(image));
    }
}

// The control sits in a box of its own, so refreshFooter can replace it without touching the
// attribution below.
void SearchResultsView::buildFooter() {
    footer_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    footer_->set_margin_top(26);
    footer_->set_halign(Gtk::Align::FILL);
    footerControlBox_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    footerControlBox_->set_halign(Gtk::Align::CENTER);
    footer_->append(*footerControlBox_);
    attribution_ = &captionLabel("");
    attribution_->set_justify(Gtk::Justification::CENTER);
    attribution_->set_halign(Gtk::Align::CENTER);
    footer_->append(*attribution_);
    content_.append(*footer_);
    refreshFooter();
}

void SearchResultsView::refreshFooter() {
    // True while buildSection fills the first page and whenever a state view is shown in place of
    // results.
    if (!footer_) return;
    attribution_->set_text(P::attribution(model_->provider()));
    // The old control is destroyed here, so the three pointers below are reset before a new one is
    // chosen. At most one kind of control is shown.
    clear(*footerControlBox_);
    footerButton_ = nullptr;
    footerMessage_ = nullptr;
    footerProgress_ = nullptr;
    switch (P::footerControl(*model_)) {
        case P::FooterControl::progress: {
            auto* spinner = Gtk::make_managed<VeruProgressIndicator>(std::nullopt, VeruProgressIndicator::Style::spinner, 2);
            footerProgress_ = spinner;
            footerControlBox_->append(*spinner);
            break;
        }
        case P::FooterControl::error: {
            // The presenter's error choice must go with a loadMoreError in the model, which is
            // dereferenced here.
            footerMessage_ = &VeruText::label(model_->loadMoreError()->message, {.size = VeruText::calloutSize},
                                              VeruText::Style::secondary);
            footerMessage_->set_wrap(true);
            footerMessage_->set_justify(Gtk::Justification::CENTER);
            footerControlBox_->append(*footerMessage_);
            footerButton_ = Gtk::make_managed<Gtk::Button>(tr("Try Again"));
            footerButton_->set_halign(Gtk::Align::CENTER);
            footerButton_->signal_clicked().connect([this] { model_->loadMore(); });
            footerControlBox_->append(*footerButton_);
            break;
        }
        case P::FooterControl::moreButton: {
            footerButton_ = Gtk::make_managed<Gtk::Button>(P::moreButtonTitle(model_->kind()));
            footerButton_->add_css_class("quarn-more-results");
            footerButton_->set_halign(Gtk::Align::CENTER);
            footerButton_->signal_clicked().connect([this] { model_->loadMore(); });
            footerControlBox_->append(*footerButton_);
            break;
        }
        case P::FooterControl::nothing: break;
    }
}

// Sets the mark on each built web row. An empty selection equals no index, so it clears them all.
void SearchResultsView::refreshSelection() {
    if (shownContent_ != P::Content::results || model_->kind() != SearchKind::web) return;
    for (size_t i = 0; i < resultWidgets_.size(); ++i)
        if (auto* row = dynamic_cast<WebResultRow*>(resultWidgets_[i].second)) row->setSelected(selection_ == i);
}

// Signals come in bursts during a scroll or layout. While a check is waiting, further requests are
// dropped, and that one check looks at the state as it is when it runs.
void SearchResultsView::scheduleTriggerCheck() {
    if (triggerCheck_.connected()) return;
    triggerCheck_ = Glib::signal_idle().connect([this] {
        checkLoadMoreTriggers();
        return false;
    });
}

// Asks the model for more when a qualifying row enters the view. The trigger is the entering and
// not the being in view, so inView_ keeps the ids seen by the previous check.
void SearchResultsView::checkLoadMoreTriggers() {
    if (shownContent_ != P::Content::results) return;
    // Not while an appended page is still being built: its last rows decide.
    if (pendingResults_.connected()) return;
    const SearchKind kind = model_->kind();
    if (kind == SearchKind::videos) return;  // videos load more only from the footer
    const size_t count = resultWidgets_.size();
    std::vector<std::string> nowInView;
    bool appeared = false, unplaced = false;
    for (size_t i = 0; i < count; ++i) {
        const bool qualifies = kind == SearchKind::web ? P::webRowLoadsMore(i, count) : P::imageTileLoadsMore(i, count);
        if (!qualifies) continue;
        Gtk::Widget& row = *resultWidgets_[i].second;
        // Mapped but without height means that layout has not reached the row yet, so whether it
        // is in view is still open.
        if (row.get_mapped() && row.get_height() == 0) unplaced = true;
        if (!inViewport(row, scroller_)) continue;
        nowInView.push_back(resultWidgets_[i].first);
        // A row that stays in view over several checks asks once. If it leaves and comes back, it
        // is missing from inView_ in between and asks again.
        if (std::ranges::find(inView_, resultWidgets_[i].first) == inView_.end()) appeared = true;
    }
    // Stored before loadMore, which may change the model and lead back into this view.
    inView_ = std::move(nowInView);
    if (appeared) model_->loadMore();
    // A row shown but not laid out yet is looked at again after the next frame's
    // layout: placing it may leave the scroll range as it was, which asks for no check.
    // (A few frames at most: a row that stays without height is not waited for.)
    unplacedChecks_ = unplaced ? unplacedChecks_ + 1 : 0;
    if (unplaced && unplacedChecks_ <= 3) {
        if (auto clock = get_frame_clock()) {
            // The connection may still belong to the idle check that is running. It is dropped so
            // that triggerCheck_ can hold the paint handler, and scheduleTriggerCheck then sees a
            // check as waiting.
            triggerCheck_.disconnect();
            triggerCheck_ = clock->signal_paint().connect([this] {
                // The paint signal fires on each frame, so the handler removes itself before it
                // checks again, and the check may connect a new one.
                triggerCheck_.disconnect();
                checkLoadMoreTriggers();
            });
            // Makes sure a frame comes even if nothing else needs drawing. The counter allows this
            // after checks one to three; a fourth in a row without height does not ask again.
            clock->request_phase(Gdk::FrameClock::Phase::PAINT);
        }
    }
}

// Returns true only when the key was used. With false the event goes on to the focused widget.
bool SearchResultsView::handleKey(guint keyval) {
    // The row count comes from the model and not from the built widgets, so the selection can land
    // on a row whose slice is still waiting.
    P::KeyState state{model_->kind(), model_->web().size(), field_->isFocused(), selection_};
    switch (keyval) {
        case GDK_KEY_Down:
        case GDK_KEY_Up: {
            // The presenter decides from this state whether the arrow moves the selection and
            // where to. No value means that the key is not for the results.
            const auto next = P::arrow(state, keyval == GDK_KEY_Down ? +1 : -1);
            if (!next) return false;
            selection_ = next;
            refreshSelection();
            return true;
        }
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter: {
            const auto target = P::returnTarget(state, model_->web());
            // With no target, or no handler to open it, Return is left to others, such as the
            // search field's submit.
            if (!target || !actions_.open) return false;
            actions_.open(*target, OpenDisposition::current);
            return true;
        }
        default: return false;
    }
}

// Closes the preview when given no image. Given one while another is open, it fades the old one
// out and the new one in at the same time.
void SearchResultsView::setPreview(std::optional<ImageResult> image) {
    if (preview_) {
        // Fade out, then go.
        ImagePreviewView* leaving = preview_;
        // Reset at once, so that a second call during the fade does not start another fade on the
        // same widget.
        preview_ = nullptr;
        // The fading preview must not catch clicks meant for the results or for the next preview.
        leaving->set_can_target(false);
        // Zero stands for not started. The first tick stores its frame time, so a delay before the
        // first frame does not cut the fade short. Shared, so the copies of the callback see one
        // value.
        auto start = std::make_shared<gint64>(0);
        leaving->add_tick_callback([this, leaving, start](const Glib::RefPtr<Gdk::FrameClock>& clock) {
            if (!*start) *start = clock->get_frame_time();
            const double t = double(clock->get_frame_time() - *start) / (kPreviewFadeMs * 1000.0);
            if (t >= 1) {
                // The overlay drops the managed preview here; returning false ends the tick
                // callback.
                remove_overlay(*leaving);
                return false;
            }
            leaving->set_opacity(1 - t);
            return true;
        });
    }
    if (!image) return;
    preview_ = Gtk::make_managed<ImagePreviewView>(*image, model_, actions_, [this] { setPreview(std::nullopt); },
                                                   images_);
    // Set before it is added, so that no frame shows it fully opaque ahead of the fade.
    preview_->set_opacity(0);
    add_overlay(*preview_);
    auto start = std::make_shared<gint64>(0);
    ImagePreviewView* entering = preview_;
    entering->add_tick_callback([entering, start](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        if (!*start) *start = clock->get_frame_time();
        const double t = std::min(1.0, double(clock->get_frame_time() - *start) / (kPreviewFadeMs * 1000.0));
        // Fast at first, then slowing: at 90 of 180 ms t is 0.5 and the opacity 0.75, where the
        // linear fade out stands at 0.5.
        entering->set_opacity(1 - (1 - t) * (1 - t));  // ease out
        return t < 1;
    });
}

// Needs a window to present the sheet on, so it does nothing while the view is not in one.
void SearchResultsView::play(const VideoResult& video) {
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window) return;
    // One player at a time: an open sheet is dismissed before the next is presented.
    if (player_) player_->dismiss();
    player_ = &VideoPlayerSheet::present(*window, video, actions_);
    VideoPlayerSheet* sheet = player_;
    sheet->signalDismissed().connect([this, sheet] {
        // A dismissal of an earlier sheet may be reported after a new one has opened. Comparing
        // with the captured pointer keeps it from clearing the new player_.
        if (player_ == sheet) player_ = nullptr;
    });
}

}  // namespace quarn
