/*
 * Builds a tab's start page as a scrolling column over an ambient background: a header, a search
 * field with matching past searches, then either the private-browsing explanation or the column of
 * sections. The constructor makes the widget tree once and connects the signals; the refresh
 * methods then fill and update the parts that change. Input in the field goes to the model, whose
 * query, selection and focus signals come back here to rebuild or re-highlight the list. A
 * settings change runs the full refresh, a workspace change only the greeting.
 */
#include "views/startpage/StartPageView.hpp"

#include "app/AppEnvironment.hpp"
#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/VeruStyleSheet.hpp"
#include "design/components/AmbientBackground.hpp"
#include "design/components/HoverRow.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruAppear.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruSearchField.hpp"
#include "design/components/VeruSurface.hpp"
#include "design/components/VeruStyleProvider.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruTintedText.hpp"
#include "design/components/VeruVectorPaintable.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/startpage/PrivateExplanation.hpp"
#include "views/startpage/StartPageCustomizer.hpp"
#include "views/startpage/StartPageSectionsView.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/TabContentLayers.hpp"

#include <adwaita.h>
#include <gtkmm/image.h>
#include <gtkmm/snapshot.h>
#include <pango/pangocairo.h>

namespace quarn {

namespace {

constexpr int kColumnSpacing = 28;
constexpr int kColumnPadding = 30;
constexpr int kHeaderSpacing = 12;
constexpr int kHeaderTopPadding = 64;
constexpr int kBrandSize = 58;
constexpr double kTitleSize = 32;
constexpr int kGreetingSpacing = 8;
constexpr int kSearchSpacing = 6;
constexpr double kFieldHeight = 52;
constexpr double kFieldFontSize = 17;
// Half of kFieldHeight (52 / 2 = 26), which rounds the field's ends into half circles; change the
// two together.
constexpr double kFieldRadius = 26;
constexpr int kListSpacing = 1;
constexpr int kListPadding = 5;
constexpr double kListRadius = 14;
constexpr double kRowRadius = 6;
constexpr double kRowFontSize = 14;
constexpr int kRowPaddingX = 12;
constexpr int kRowPaddingY = 7;
constexpr int kBottomSpacer = 30;
constexpr int kCustomizePadding = 16;

constexpr const char* kBrandMarkResource = "/io/quarn/Browser/brand/BrandMark.svg";

// The selectors match class names added in the code below, so a rename has to be made in both
// places. Clearing the scrolled window's and viewport's backgrounds lets the ambient background
// behind them show through.
constexpr const char* kStyle = R"css(
.quarn-start-brand { -gtk-icon-shadow: 0 0 18px rgba(48.6%, 36.1%, 100%, 0.35); }
.quarn-start-page scrolledwindow, .quarn-start-page viewport { background: none; }
.quarn-start-past-row { padding: 0; min-height: 0; background: none; border: none; box-shadow: none; }
.quarn-start-page button.quarn-start-customize { padding: 5px 10px; border-radius: 8px;
  border: 1px solid alpha(currentColor, 0.18); box-shadow: 0 1px 2px alpha(black, 0.12); }
.quarn-start-page button.quarn-start-customize:hover { box-shadow: 0 1px 4px alpha(black, 0.2); }
)css";

// One line of large bold text filled with the accent gradient, or with a
// single colour.
class GradientTitle : public Gtk::Widget {
public:
    // The text is drawn as a bare path, so assistive technology learns of it only through the
    // role, label and level set here. From the body on, text_ has to be read, because the text
    // parameter has been moved from.
    GradientTitle(std::string text, std::optional<Rgba> color)
        : Glib::ObjectBase("QuarnStartTitle"), text_(std::move(text)), color_(color) {
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr);
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text_.c_str(),
                                       GTK_ACCESSIBLE_PROPERTY_LEVEL, 1, -1);
        // Keeps the widget at its natural width instead of stretching it across the header. The
        // gradient runs over the widget's width, so this also makes it start and end with the
        // letters.
        set_halign(Gtk::Align::CENTER);
    }
    const std::string& text() const { return text_; }
    const std::optional<Rgba>& color() const { return color_; }

protected:
    // Makes a new layout for each measurement and each drawing, so nothing cached can go stale
    // when the font settings change. The const_cast is there because create_pango_layout is not
    // const while measure_vfunc is. The layout takes its own reference to the attributes, so the
    // one held here is released.
    Glib::RefPtr<Pango::Layout> layout() const {
        auto layout = const_cast<GradientTitle*>(this)->create_pango_layout(text_);
        PangoAttrList* attributes =
            VeruText::attributes({.size = kTitleSize, .weight = VeruText::bold, .family = VeruText::Family::rounded});
        pango_layout_set_attributes(layout->gobj(), attributes);
        pango_attr_list_unref(attributes);
        return layout;
    }
    // Minimum and natural size are both the text's pixel size, so the title neither wraps nor
    // shrinks: text of 300 by 40 pixels answers 300 for the horizontal orientation and 40 for the
    // vertical, whatever the other dimension is. A baseline of -1 means that there is none.
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        int width = 0, height = 0;
        layout()->get_pixel_size(width, height);
        minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? width : height;
        minimumBaseline = naturalBaseline = -1;
    }
    // Turns the glyphs into a cairo path and fills it, which lets one fill colour or gradient run
    // across the whole line rather than start again at each letter.
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
        auto text = layout();
        pango_cairo_layout_path(cr, text->gobj());
        if (color_) {
            cairo_set_source_rgba(cr, color_->red, color_->green, color_->blue, color_->alpha);
        } else {
            const LinearGradient& gradient = Veru::horizontalAccentGradient();
            // The gradient is horizontal, from x = 0 to the widget's width, with each stop placed
            // at the offset the gradient gives for its index.
            cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, get_width(), 0);
            for (size_t i = 0; i < gradient.colors.size(); ++i) {
                const Rgba& c = gradient.colors[i];
                cairo_pattern_add_color_stop_rgba(pattern, gradient.stopOffset(i), c.red, c.green, c.blue, c.alpha);
            }
            cairo_set_source(cr, pattern);
            // The context holds its own reference to the pattern after cairo_set_source, so
            // dropping this one before the fill is correct.
            cairo_pattern_destroy(pattern);
        }
        cairo_fill(cr);
        // The snapshot hands over a context that the caller owns; destroying it finishes the
        // drawing and has to come after the fill.
        cairo_destroy(cr);
    }

private:
    std::string text_;
    std::optional<Rgba> color_;
};

// Keeps `child` at most `maxWidth` wide, centred, filling less room when given less.
Gtk::Widget& clamp(Gtk::Widget& child, int maxWidth) {
    GtkWidget* widget = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(widget), maxWidth);
    // With the threshold equal to the maximum, the child takes all the room up to the limit
    // instead of easing towards it from a smaller width. For a maximum of 600, room of 500 gives a
    // child of 500 and room of 900 gives 600.
    adw_clamp_set_tightening_threshold(ADW_CLAMP(widget), maxWidth);
    adw_clamp_set_child(ADW_CLAMP(widget), child.gobj());
    return *Gtk::manage(Glib::wrap(widget));
}

// For purely decorative widgets, so that screen readers pass over them. The -1 ends the variable
// argument list and must stay.
void hideFromAccessibility(Gtk::Widget& widget) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

}  // namespace

// Private mode is read once here and decides which widgets are made: the explanation for a private
// tab; the sections, the Customize button and its popover for any other. Code that uses one of
// these has to allow for its absence.
StartPageView::StartPageView(BrowserWindowState& state, AppEnvironment& environment, std::shared_ptr<BrowserTab> tab)
    : Glib::ObjectBase("QuarnStartPageView"),
      state_(state),
      environment_(environment),
      model_(state, std::move(tab)),
      column_(Gtk::Orientation::VERTICAL, kColumnSpacing) {
    installViewStyle("StartPageView", kStyle);
    add_css_class("quarn-start-page");
    set_hexpand(true);
    set_vexpand(true);
    const AppSettings settings = environment_.settings();
    const bool isPrivate = model_.isPrivate();

    // The scope that a dark theme turns dark: the background and the scrolled page.
    background_ = Gtk::make_managed<AmbientBackground>(settings.startPage.ambient, isPrivate);
    scope_.set_child(*background_);
    // Scrolls only vertically. Without horizontal scrolling the column is laid out to the visible
    // width, which is what lets the clamps inside it narrow with the window.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_overlay_scrolling(false);
    scroller_.set_hexpand(true);
    scroller_.set_vexpand(true);
    scope_.add_overlay(scroller_);
    set_child(scope_);

    column_.set_margin_start(kColumnPadding);
    column_.set_margin_end(kColumnPadding);
    column_.set_hexpand(true);
    column_.append(veruAppear(buildHeader(), 0));
    // The wrapper returned by veruAppear is kept, not the block inside it, because the wrapper is
    // the column's direct child. Hiding it removes the field, the past searches and the column's
    // spacing around them together.
    searchBlock_ = &veruAppear(buildSearchBlock(), 1);
    column_.append(*searchBlock_);
    if (isPrivate) {
        explanation_ = Gtk::make_managed<PrivateExplanation>();
        column_.append(veruAppear(clamp(*explanation_, kMaxColumnWidth), 2));
    } else {
        sections_ = Gtk::make_managed<StartPageSectionsView>(state_, environment_, model_.tab());
        column_.append(*sections_);
    }
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_size_request(-1, kBottomSpacer);
    column_.append(*spacer);
    scroller_.set_child(column_);

    // The Customize button floats outside the scope, in the window's own scheme.
    if (!isPrivate) {
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* symbol = Gtk::make_managed<VeruSymbolView>("slider.horizontal.3", VeruText::calloutSize + 2);
        hideFromAccessibility(*symbol);
        content->append(*symbol);
        content->append(VeruText::label(tr("Customize"), {.size = VeruText::calloutSize}));
        customize_ = Gtk::make_managed<Gtk::Button>();
        customize_->set_child(*content);
        customize_->set_name("start-customize");
        customize_->add_css_class("quarn-start-customize");
        // A bordered button drawn in the window's scheme (the theme's own button follows the desktop's).
        customize_->add_css_class("veru-plain-button");
        customize_->add_css_class(VeruStyleSheet::backgroundClass("background"));
        customize_->add_css_class(VeruStyleSheet::foregroundClass("primary"));
        customize_->set_halign(Gtk::Align::END);
        customize_->set_valign(Gtk::Align::END);
        customize_->set_margin(kCustomizePadding);
        customize_->signal_clicked().connect(sigc::mem_fun(*this, &StartPageView::toggleCustomize));
        add_overlay(*customize_);

        customizer_ = Gtk::make_managed<StartPageCustomizer>(state_.environment);
        popover_ = Gtk::make_managed<Gtk::Popover>();
        popover_->set_child(*customizer_);
        popover_->set_position(Gtk::PositionType::BOTTOM);
        // A popover attached with set_parent is not released by a container, so it has to be
        // unparented by hand: in the handler below if the button goes first, otherwise in the
        // destructor.
        popover_->set_parent(*customize_);
        // The button may go before this view's destructor runs (its parent destroys it): the popover goes with it.
        buttonGone_ = customize_->signal_destroy().connect([this] {
            if (popover_) popover_->unparent();
            // The null pointers tell the destructor, toggleCustomize and refresh that the popover
            // and its content are gone, so none of them touches a dead widget.
            popover_ = nullptr;
            customizer_ = nullptr;
        });
    }

    // Slots made with mem_fun on this widget are dropped by sigc++ when the view is destroyed,
    // even if the signal lives longer. sigc::hide discards the signal's argument, since each
    // handler reads the current state itself.
    environment_.signalSettingsChanged().connect(sigc::hide(sigc::mem_fun(*this, &StartPageView::refresh)));
    state_.workspaces.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &StartPageView::refreshGreeting)));
    state_.activeWorkspaceID.signalChanged().connect(
        sigc::hide(sigc::mem_fun(*this, &StartPageView::refreshGreeting)));
    // One slot serves three signals, because the matches and the highlighted row are both worked
    // out afresh from the model. Typing, arrow keys and focus changes therefore all end in
    // refreshPastSearches.
    auto past = sigc::hide(sigc::mem_fun(*this, &StartPageView::refreshPastSearches));
    model_.query.signalChanged().connect(past);
    model_.selection.signalChanged().connect(past);
    model_.focused.signalChanged().connect(past);
    signal_map().connect(sigc::mem_fun(*this, &StartPageView::takeFocusIfSelected));
    // Comes last because it uses the widgets made above, and it gives the greeting row and the
    // past-search slot, both created empty, their first content.
    refresh();
}

// The destroy handler is a lambda that captures this, which sigc++ does not track, so it is
// disconnected first; otherwise a later destruction of the button would call into a dead view. If
// the handler has already run, popover_ is null and nothing is left to unparent.
StartPageView::~StartPageView() {
    buttonGone_.disconnect();
    if (popover_) popover_->unparent();
}

// Sets title_ and greetingRow_ along the way. The row stays empty until refreshGreeting fills it,
// so this has to run before the first refresh.
Gtk::Widget& StartPageView::buildHeader() {
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kHeaderSpacing);
    header->set_margin_top(kHeaderTopPadding);
    header->set_halign(Gtk::Align::CENTER);

    auto* brand = Gtk::make_managed<Gtk::Image>();
    // Drawn as vector outlines, not decoded as an SVG image.
    static const Glib::RefPtr<VeruVectorPaintable> brandMark = [] {
        VeruStyleProvider::install();  // registers the resources it is in
        return VeruVectorPaintable::fromResource(kBrandMarkResource);
    }();
    // The paintable is loaded on the first call and shared by later pages. If loading gave null,
    // the image stays blank but the size request below still holds its place, so the title does
    // not move.
    if (brandMark) brand->set(brandMark);
    brand->set_pixel_size(kBrandSize);
    brand->set_size_request(kBrandSize, kBrandSize);
    brand->add_css_class("quarn-start-brand");
    hideFromAccessibility(*brand);
    header->append(*brand);

    if (model_.isPrivate())
        title_ = Gtk::make_managed<GradientTitle>(tr("Private Browsing"), Veru::violet);
    else
        title_ = Gtk::make_managed<GradientTitle>("Quarn Browser", std::nullopt);  // the product name stays as it is
    header->append(*title_);

    greetingRow_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, kGreetingSpacing);
    greetingRow_->set_halign(Gtk::Align::CENTER);
    header->append(*greetingRow_);
    return *header;
}

// Sets field_ and pastSlot_, which refresh relies on. The field's callbacks only pass submit, move
// and focus to the model; the list below reacts through the model's signals rather than being
// changed from here.
Gtk::Widget& StartPageView::buildSearchBlock() {
    auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kSearchSpacing);
    block->set_halign(Gtk::Align::FILL);
    field_ = Gtk::make_managed<VeruSearchField>(
        model_.query, VeruSearchField::Options{
                          .placeholder = StartPageModel::placeholder(environment_.settings()),
                          .height = kFieldHeight,
                          .fontSize = kFieldFontSize,
                          .radius = kFieldRadius,
                          .identifier = std::string("start-search-field"),
                          .onSubmit = [this] { model_.submitQuery(); },
                          .onMove = [this](int step) { return model_.moveSelection(step); },
                          .onFocusChange = [this](bool focused) { model_.focused = focused; },
                      });
    // The field is named for what it does, whatever engine the placeholder names.
    gtk_accessible_update_property(GTK_ACCESSIBLE(field_->entry().gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tr("Search or enter address").c_str(), -1);
    block->append(clamp(*field_, kMaxColumnWidth));

    pastSlot_ = Gtk::make_managed<TransitionSlot>();
    pastSlot_->add_css_class("quarn-start-past-searches");
    block->append(clamp(*pastSlot_, kMaxColumnWidth));
    return *block;
}

// Null while the settings hide the search block, so callers must check the result even though the
// field itself still exists.
VeruSearchField* StartPageView::searchField() const {
    return searchBlock_ && searchBlock_->get_visible() ? field_ : nullptr;
}

// pastList_ is not reset when the list leaves the slot, so the slot's child is compared with
// pastSurface_ before the list is walked. When they differ the result is empty; otherwise the
// buttons come in the order shown.
std::vector<Gtk::Button*> StartPageView::pastSearchButtons() const {
    std::vector<Gtk::Button*> buttons;
    if (!pastList_ || pastSlot_->child() != pastSurface_) return buttons;
    for (Gtk::Widget* child = pastList_->get_first_child(); child; child = child->get_next_sibling())
        if (auto* button = dynamic_cast<Gtk::Button*>(child)) buttons.push_back(button);
    return buttons;
}

// Does nothing for a private tab, which has no popover, or once the button has been destroyed.
void StartPageView::toggleCustomize() {
    if (!popover_) return;
    if (popover_->get_visible())
        popover_->popdown();
    else
        popover_->popup();
}

// Brings everything that depends on the settings up to date in the existing widgets, so it can run
// any number of times. It needs the header and search block to have been built.
void StartPageView::refresh() {
    const AppSettings settings = environment_.settings();
    const AmbientTheme theme = settings.startPage.ambient;
    background_->setTheme(theme);
    // A dark theme forces the dark scheme on the scope only, and any other theme has to clear it
    // again, or the page would stay dark after a change of theme.
    if (isDark(theme))
        VeruAppearance::force(scope_, ColorScheme::dark);
    else
        VeruAppearance::clear(scope_);
    VeruAppearance::queueDrawSubtree(scope_);

    // Hides the block rather than removing it, so the field and its connections survive the
    // setting being switched off and on.
    searchBlock_->set_visible(settings.startPage.showSearch);
    field_->entry().set_placeholder_text(StartPageModel::placeholder(settings));
    refreshGreeting();
    refreshPastSearches();
    if (customizer_) customizer_->refresh();
}

void StartPageView::refreshGreeting() {
    while (Gtk::Widget* child = greetingRow_->get_first_child()) greetingRow_->remove(*child);
    // The label was just removed from the row and may be gone, so the pointer is cleared before
    // the early return below can leave it dangling.
    greeting_ = nullptr;
    // A private page shows neither greeting nor workspace, whatever the setting says; both live in
    // this row and disappear with it.
    const bool shown = environment_.settings().startPage.showGreeting && !model_.isPrivate();
    greetingRow_->set_visible(shown);
    if (!shown) return;
    greeting_ = &VeruText::label(model_.greeting(), {.size = VeruText::calloutSize}, VeruText::Style::secondary);
    greetingRow_->append(*greeting_);
    const Uuid active = state_.activeWorkspaceID();
    for (const Workspace& workspace : state_.workspaces()) {
        // Only the active workspace gets a symbol and name, in its palette colour. If no workspace
        // has the active ID, the loop adds nothing and the greeting stands alone.
        if (workspace.id != active) continue;
        const DynamicColor color = DynamicColor::fixed(Veru::paletteColor(workspace.colorIndex));
        auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
        label->add_css_class("quarn-start-workspace");
        auto* symbol = Gtk::make_managed<VeruSymbolView>(workspace.symbol, VeruText::calloutSize);
        symbol->setColor(color);
        label->append(*symbol);
        label->append(*Gtk::make_managed<VeruTintedText>(
            workspace.name, VeruText::Font{.size = VeruText::calloutSize, .weight = VeruText::medium}, color));
        greetingRow_->append(*label);
        break;
    }
}

// Runs on each change of query, selection or focus, so it builds new rows only when the list of
// queries differs or is not on show. Otherwise it just moves the highlight, which keeps the
// existing buttons in place while the user steps through them.
void StartPageView::refreshPastSearches() {
    const auto matches = model_.searchMatches();
    const VeruTransition transition = TabContentLayers::bannerTransition(MotionPolicy::current());
    const MotionAnimation animation = VeruEnvironment::animation(*this, MotionToken::standard);
    if (matches.empty()) {
        // Both lists are emptied with the slot: pastRows_ must not keep pointers to rows that are
        // going away, and a later match must not be taken for the list already shown.
        shownQueries_.clear();
        pastRows_.clear();
        // An already empty slot is left alone, so no transition starts when there is nothing to
        // take away.
        if (pastSlot_->child()) pastSlot_->setChild(nullptr, transition, animation);
        return;
    }
    std::vector<std::string> queries;
    for (const auto& item : matches) queries.push_back(item.query);
    // The first test matters before any list has been made: a null child would equal a null
    // pastSurface_ and count as a list on show.
    const bool listShown = pastSlot_->child() && pastSlot_->child() == pastSurface_;
    if (!listShown || queries != shownQueries_) {
        shownQueries_ = queries;
        pastRows_.clear();
        pastList_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kListSpacing);
        pastList_->set_margin(kListPadding);
        for (const std::string& query : queries) {
            auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
            content->set_margin_start(kRowPaddingX);
            content->set_margin_end(kRowPaddingX);
            content->set_margin_top(kRowPaddingY);
            content->set_margin_bottom(kRowPaddingY);
            auto* symbol = Gtk::make_managed<VeruSymbolView>("clock.arrow.circlepath", kRowFontSize);
            symbol->setColor(Veru::secondary);
            hideFromAccessibility(*symbol);
            content->append(*symbol);
            auto& text = VeruText::label(query, {.size = kRowFontSize});
            text.set_ellipsize(Pango::EllipsizeMode::END);
            text.set_single_line_mode(true);
            text.set_hexpand(true);
            content->append(text);
            auto* row = Gtk::make_managed<HoverRow>(false, kRowRadius, *content);
            auto* button = Gtk::make_managed<Gtk::Button>();
            button->set_child(*row);
            button->set_has_frame(false);
            button->add_css_class("quarn-start-past-row");
            // The field keeps the focus, so that the list stays while it is clicked.
            button->set_focus_on_click(false);
            button->set_can_focus(false);
            // The query is captured by value, because the vector the loop reads from is gone by
            // the time the button is clicked.
            button->signal_clicked().connect([this, query] { model_.openPastSearch(query); });
            pastList_->append(*button);
            // Rows are stored in the order of the matches, so a row's index here is the index the
            // model's selection uses.
            pastRows_.push_back(row);
        }
        const bool wasShown = listShown;
        pastSurface_ = &veruSurface(*pastList_, VeruLevel::floating, kListRadius);
        // Only the first appearance is animated. If typing one letter brings up three matches, the
        // list animates in; if the next letter leaves one, the new list replaces it at once, so it
        // does not flicker with each key.
        pastSlot_->setChild(pastSurface_, transition, wasShown ? MotionAnimation::none() : animation);
    }
    // Done on each call with matches, also when the rows were kept, since an arrow key changes
    // nothing but the selection. With three rows and selection 1 the rows get false, true, false;
    // with no selection they all get false.
    const auto selection = model_.selection();
    for (size_t i = 0; i < pastRows_.size(); ++i) pastRows_[i]->setSelected(selection && *selection == int(i));
}

// Runs each time the page is mapped, and does nothing while the search block is hidden. The
// counter goes up with each request, so the field receives a new number every time instead of a
// repeated one.
void StartPageView::takeFocusIfSelected() {
    // Only the selected tab's page takes the keyboard; the other side of a
    // split view leaves it where it is.
    if (field_ && state_.selectedTabID() == model_.tab()->id && searchBlock_->get_visible())
        field_->setFocusRequest(++focusRequests_);
}

}  // namespace quarn
