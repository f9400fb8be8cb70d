/*
 * Shows an article as a scrolling column of labels under a small toolbar, with an optional
 * progress trail above. The constructor builds the widgets once; later changes of font size or
 * theme restyle them in place. The toolbar only writes to the user defaults, and the view listens
 * to those same defaults, so a choice made here and one made elsewhere take the same path.
 * Scrolling is measured from the vertical adjustment and handed to the trail on a later turn of
 * the main loop.
 */
#include "design/components/VeruReaderView.hpp"

#include "base/I18n.hpp"
#include "design/AnimatedValue.hpp"
#include "design/ReadingProgress.hpp"
#include "design/Veru.hpp"
#include "design/components/Animator.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"

#include <giomm/menu.h>
#include <glibmm/main.h>

#include <algorithm>
#include <cmath>

namespace quarn {

namespace {

// Line height of the serif text: the face's own (about 1.2 × size) plus the spacing.
double lineHeight(double fontSize, double spacing) { return spacing > 0 ? fontSize * 1.2 + spacing : 0; }

// A rounded fill behind a child (the code block's plate).
class Plate : public VeruBin {
public:
    Plate() : Glib::ObjectBase("QuarnReaderPlate") {}

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        // The plate is filled before the child is drawn, or it would cover the code.
        VeruDrawing::fill(snapshot->gobj(), rect, 6, Veru::hoverFill.resolve(VeruAppearance::schemeOf(*this)));
        if (Gtk::Widget* c = child()) snapshot_child(*c, snapshot);
    }
};

// A quotation: the text padded on its leading side, a 3-point gradient capsule over that edge.
class QuoteBar : public VeruBin {
public:
    // The padding of 14 leaves 11 points between the 3-point capsule and the text.
    QuoteBar() : Glib::ObjectBase("QuarnReaderQuoteBar") { setPadding(14, 0, 0, 0); }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        if (Gtk::Widget* c = child()) snapshot_child(*c, snapshot);
        const bool rtl = get_direction() == Gtk::TextDirection::RTL;
        const double w = get_width(), h = get_height();
        const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
        // In right-to-left text the leading edge is on the right: a width of 300 puts the capsule
        // at 297.
        const double x = rtl ? w - 3 : 0;
        VeruDrawing::roundedPath(cr, x, 0, 3, h, 1.5);
        const LinearGradient& g = Veru::diagonalGradient();
        // The gradient is stretched over the capsule's own box, so a short quotation and a long
        // one both show all of its colours.
        cairo_pattern_t* pattern = cairo_pattern_create_linear(x, 0, x + 3, h);
        for (size_t i = 0; i < g.colors.size(); ++i) {
            const Rgba& c = g.colors[i];
            cairo_pattern_add_color_stop_rgba(pattern, g.stopOffset(i), c.red, c.green, c.blue, c.alpha);
        }
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
        cairo_destroy(cr);
    }
};

void setHeading(Gtk::Widget& widget) { g_object_set(widget.gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr); }

Gtk::Label& articleLabel(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_wrap(true);
    // Breaks between words where it can and inside a word where it must, so one very long word
    // cannot widen the column.
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_selectable(true);
    label->set_halign(Gtk::Align::FILL);
    return *label;
}

}  // namespace

// The reading-progress trail across the top: a faint track and a gradient capsule
// as wide as the progress (at least a short stub once there is any), animated with
// `interactive`.
class VeruReaderView::Trail : public Gtk::Widget {
public:
    static constexpr double thickness = 2.5;

    Trail() : Glib::ObjectBase("QuarnReaderTrail"), animator_(*this) {
        // The size request takes whole pixels, so 2.5 is rounded up to 3 and the bar is not cut.
        set_size_request(-1, static_cast<int>(std::ceil(thickness)));
        set_hexpand(true);
        set_name("focus-trail");
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PROGRESS_BAR, nullptr);
        // Gives the accessible label and value their first content, before anything has scrolled.
        setProgress(0);
    }

    // The bar moves towards the value over time, while the accessible text takes the final number
    // at once.
    void setProgress(double progress) {
        animator_.animate(shown_, {progress}, VeruEnvironment::animation(*this, MotionToken::interactive),
                          [this](const auto&) { queue_draw(); });
        // 0.456 is read out as 46 and anything above 1 as 100. Values of zero or less skip the
        // rounding.
        const long percent = progress <= 0 ? 0 : std::lround(std::min(progress, 1.0) * 100);
        const std::string value = trFormat("%s %", {std::to_string(percent)});
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, tr("Reading progress").c_str(),
                                       GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, value.c_str(), -1);
        queue_draw();
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        GtkSnapshot* s = snapshot->gobj();
        const ColorScheme scheme = VeruAppearance::schemeOf(*this);
        const float w = static_cast<float>(get_width());
        const float t = static_cast<float>(thickness);
        const graphene_rect_t track = GRAPHENE_RECT_INIT(0, 0, w, t);
        // Dividing by the colour's own alpha cancels it, so the track ends at 0.06 in either
        // scheme: for an alpha of 0.9 the factor is about 0.067, and 0.067 × 0.9 is 0.06 again.
        VeruDrawing::fill(s, track, 0, Veru::primary.resolve(scheme).opacity(0.06 / Veru::primary.resolve(scheme).alpha));
        const double p = shown_.valueAt(Animator::now())[0];
        // The animated number may lie outside 0 to 1, so the width is held between nothing and the
        // full track.
        const double fill = p <= 0 ? 0 : p > 1 ? w : w * p;
        // The stub is 5 points: at 0.002 of a width of 1000 the fill would be 2, and 5 is drawn.
        // Below the threshold there is no stub, so a bar returning to zero can vanish.
        const double stub = p > 0.001 ? 2 * thickness : 0;
        const float width = static_cast<float>(std::max(fill, stub));
        if (width <= 0) return;
        const bool rtl = get_direction() == Gtk::TextDirection::RTL;
        const graphene_rect_t bar = GRAPHENE_RECT_INIT(rtl ? w - width : 0, 0, width, t);
        // The glow is appended before the cairo node and therefore lies beneath the capsule.
        VeruDrawing::outsetShadow(s, bar, t / 2, Veru::cyan.opacity(0.6), 0, 0, 4);
        const graphene_rect_t bounds = bar;
        cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
        VeruDrawing::roundedPath(cr, bar.origin.x, 0, width, t, t / 2);
        const LinearGradient& g = Veru::horizontalGradient();
        // Spans the whole track and not just the bar, so further colours are uncovered as reading
        // goes on.
        cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, w, 0);
        for (size_t i = 0; i < g.colors.size(); ++i) {
            const Rgba& c = g.colors[i];
            cairo_pattern_add_color_stop_rgba(pattern, g.stopOffset(i), c.red, c.green, c.blue, c.alpha);
        }
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
        cairo_destroy(cr);
    }

private:
    AnimatedValue<1> shown_{{0.0}};
    Animator animator_;
};

// The reading column: at most fontSize × 38 wide, padded 28 by 32, centred in the width.
class VeruReaderView::Column : public VeruBin {
public:
    Column() : Glib::ObjectBase("QuarnReaderColumn") {
        setPadding(ReaderTypography::columnPaddingX, ReaderTypography::columnPaddingY);
    }
    void setMaxWidth(double width) {
        maxWidth_ = static_cast<int>(std::lround(width));
        queue_resize();
    }

protected:
    // Wrapped text grows taller as it gets narrower, so GTK must settle the width before it asks
    // for the height.
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        const int padX = 2 * static_cast<int>(ReaderTypography::columnPaddingX);
        const int padY = 2 * static_cast<int>(ReaderTypography::columnPaddingY);
        minimumBaseline = naturalBaseline = -1;
        const Gtk::Widget* c = child();
        if (!c) {
            minimum = natural = 0;
            return;
        }
        int min = 0, nat = 0, b1 = -1, b2 = -1;
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            c->measure(orientation, -1, min, nat, b1, b2);
            // The child's minimum is capped, so wide content cannot push the column past its
            // limit.
            minimum = std::min(min, maxWidth_) + padX;
            // The natural width ignores the child, which gives a short article the same column as
            // a long one: 684 + 56 = 740.
            natural = maxWidth_ + padX;
        } else {
            // This must be the same width that size_allocate_vfunc hands out, or the measured
            // height would not fit the wrapped text. An offer of 500 leaves 444 for the text, and
            // one of 1000 is held at 684. A negative size means that no width is given yet.
            const int width = forSize < 0 ? maxWidth_ : std::clamp(forSize - padX, 0, maxWidth_);
            c->measure(orientation, width, min, nat, b1, b2);
            minimum = min + padY;
            natural = nat + padY;
        }
    }
    void size_allocate_vfunc(int width, int height, int baseline) override {
        Gtk::Widget* c = child();
        if (!c) return;
        const int padX = static_cast<int>(ReaderTypography::columnPaddingX);
        const int padY = static_cast<int>(ReaderTypography::columnPaddingY);
        const int w = std::clamp(width - 2 * padX, 0, maxWidth_);
        // Any width left over is split between the sides: 1000 puts a text of 684 at 158, while
        // 500 puts a text of 444 at 28, the bare padding.
        c->size_allocate(Gtk::Allocation((width - w) / 2, padY, w, std::max(0, height - 2 * padY)), baseline);
    }

private:
    // 38 × 18, in force only until applyTypography sets the limit from the real font size.
    int maxWidth_ = 684;
};

VeruReaderView::VeruReaderView(ReaderArticle article, std::optional<Url> url, bool showsTrail,
                               std::function<void()> onClose, UserDefaults& defaults)
    : Glib::ObjectBase("QuarnVeruReaderView"),
      article_(std::move(article)),
      defaults_(defaults),
      fontSize_(defaults.readerFontSize()) {
    set_name("reader");
    set_hexpand(true);
    set_vexpand(true);
    auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    outer_ = outer;
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Without horizontal scrolling the column gets the width of the view and its text has to wrap.
    // Code blocks bring their own sideways scroller.
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_->set_vexpand(true);
    scroller_->set_hexpand(true);
    outer->append(*scroller_);

    column_ = Gtk::make_managed<Column>();
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    stack->append(buildToolbar(url, std::move(onClose)));
    content_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    stack->append(*content_);
    column_->setChild(stack);
    scroller_->set_child(*column_);
    setChild(outer);
    setShowsTrail(showsTrail);

    // The order matters: applyTypography walks the list of texts that buildArticle fills, and
    // applyTheme sets the state of the action that buildToolbar created above.
    buildArticle();
    applyTypography();
    applyTheme();

    auto adjustment = scroller_->get_vadjustment();
    adjustment->signal_value_changed().connect([this] { measureProgress(); });
    // The first signal follows scrolling, this one a change of the content's or the page's height,
    // as after a new font size or a resize. Both alter the fraction that has been read.
    adjustment->signal_changed().connect([this] { measureProgress(); });

    // The size buttons do not touch the labels: they store a number, and this handler reads it
    // back and restyles the text.
    fontConnection_ = defaults_.signalChanged(UserDefaults::readerFontSizeKey).connect([this] {
        fontSize_ = defaults_.readerFontSize();
        applyTypography();
    });
    themeConnection_ = defaults_.signalChanged(UserDefaults::readerThemeKey).connect([this] { applyTheme(); });
}

// The defaults are held by reference and may live on, so both connections are cut. Clearing the
// shared flag stops progress updates that are still waiting in the main loop.
VeruReaderView::~VeruReaderView() {
    *alive_ = false;
    fontConnection_.disconnect();
    themeConnection_.disconnect();
}

void VeruReaderView::setShowsTrail(bool shows) {
    // The pointer itself tells whether there is a trail, so asking for the present state does
    // nothing.
    if (shows == (trail_ != nullptr)) return;
    if (!shows) {
        outer_->remove(*trail_);
        // The removed widget must not be reached again; measureProgress checks this pointer before
        // using it.
        trail_ = nullptr;
        return;
    }
    trail_ = Gtk::make_managed<Trail>();
    outer_->prepend(*trail_);
    // A new trail starts at zero and is given the progress kept by the view, so it is right before
    // the next scroll.
    trail_->setProgress(progress_);
}

// The returned bar is a managed widget without a parent, and the caller has to append it. It also
// creates the theme action, which applyTheme depends on.
Gtk::Widget& VeruReaderView::buildToolbar(const std::optional<Url>& url, std::function<void()> onClose) {
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    bar->set_margin_bottom(18);

    auto* site = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    auto* doc = Gtk::make_managed<VeruSymbolView>("doc.plaintext", VeruText::captionSize);
    doc->setColor(Veru::secondary);
    doc->set_valign(Gtk::Align::CENTER);
    site->append(*doc);
    host_ = &VeruText::label(url ? url->host() : std::string(), {.size = VeruText::captionSize}, VeruText::Style::secondary);
    // A long host name stays on one line and ends in an ellipsis.
    host_->set_single_line_mode(true);
    host_->set_ellipsize(Pango::EllipsizeMode::END);
    site->append(*host_);
    site->set_valign(Gtk::Align::CENTER);
    bar->append(*site);

    const std::string minutes = trFormat("%s min read", {std::to_string(article_.readingMinutes())});
    readingTime_ = &VeruText::label("\u00b7 " + minutes, {.size = VeruText::captionSize}, VeruText::Style::tertiary);
    readingTime_->set_valign(Gtk::Align::CENTER);
    bar->append(*readingTime_);

    auto* spacer = Gtk::make_managed<Gtk::Box>();
    // The empty box takes up the free width, which pushes the controls to the far end.
    spacer->set_hexpand(true);
    bar->append(*spacer);

    // The theme menu: one "Theme" choice bound to the stored raw text.
    themeAction_ = Gio::SimpleAction::create_radio_string("theme", defaults_.readerTheme());
    // Activation only stores the choice. The menu's mark moves when applyTheme, called for the
    // changed default, sets the action's state.
    themeAction_->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        const auto raw = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
        defaults_.setReaderTheme(raw);
    });
    actions_ = Gio::SimpleActionGroup::create();
    actions_->add_action(themeAction_);
    // The group name is the part before the dot in "reader.theme", and the menu button finds the
    // group because it sits inside this view.
    insert_action_group("reader", actions_);
    auto menu = Gio::Menu::create();
    auto choices = Gio::Menu::create();
    for (ReaderTheme theme : allReaderThemes) {
        // The text after the two colons is the action's string target; the entry whose target
        // equals the action's state is shown as chosen.
        choices->append(readerThemeTitle(theme), "reader.theme::" + std::string(rawValue(theme)));
    }
    menu->append_section(tr("Theme"), choices);
    themeMenu_ = Gtk::make_managed<Gtk::MenuButton>();
    themeMenu_->set_has_frame(false);
    themeMenu_->set_menu_model(menu);
    auto* themeSymbol = Gtk::make_managed<VeruSymbolView>("circle.lefthalf.filled", 14);
    themeSymbol->setColor(Veru::primary.opacity(0.78));
    themeSymbol->set_size_request(26, 26);
    themeMenu_->set_child(*themeSymbol);
    themeMenu_->set_tooltip_text(tr("Reader theme"));
    gtk_accessible_update_property(GTK_ACCESSIBLE(themeMenu_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tr("Reader theme").c_str(), -1);
    themeMenu_->set_valign(Gtk::Align::CENTER);
    bar->append(*themeMenu_);

    // Both handlers read fontSize_ at the moment of the click, so repeated clicks step on from the
    // latest size.
    smaller_ = Gtk::make_managed<VeruIconButton>("textformat.size.smaller", tr("Smaller text"), false, std::nullopt, 26,
                                                 [this] { defaults_.setReaderFontSize(ReaderTypography::smaller(fontSize_)); });
    larger_ = Gtk::make_managed<VeruIconButton>("textformat.size.larger", tr("Larger text"), false, std::nullopt, 26,
                                                [this] { defaults_.setReaderFontSize(ReaderTypography::larger(fontSize_)); });
    bar->append(*smaller_);
    bar->append(*larger_);
    if (onClose) {
        close_ = Gtk::make_managed<VeruIconButton>("xmark", tr("Close Reader"), false, std::nullopt, 26, std::move(onClose));
        bar->append(*close_);
    }
    return *bar;
}

// Creates the labels in reading order and records each in texts_ with the widget that carries its
// margins and its kind. No fonts are set here; applyTypography does that from the list and can
// repeat it at any size.
void VeruReaderView::buildArticle() {
    title_ = &articleLabel(article_.title);
    setHeading(*title_);
    content_->append(*title_);
    // "title" and "byline" share the field that otherwise holds a block's kind, and
    // applyTypography looks for these two first.
    texts_.push_back({title_, title_, "title"});

    if (article_.byline && !article_.byline->empty()) {
        byline_ = &articleLabel(*article_.byline);
        VeruText::setStyle(*byline_, VeruText::Style::secondary);
        content_->append(*byline_);
        texts_.push_back({byline_, byline_, "byline"});
    }

    for (const ReaderArticle::Block& block : article_.blocks) {
        Gtk::Label& text = articleLabel(block.text);
        // Starts as the label itself and becomes the outermost wrapper for lists, quotations and
        // code, so that spacing is applied outside the bullet, bar or plate.
        Gtk::Widget* widget = &text;
        switch (ReaderTypography::role(block.kind)) {
            case ReaderTypography::Role::heading:
            case ReaderTypography::Role::subheading: setHeading(text); break;
            case ReaderTypography::Role::listItem: {
                auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
                auto& bullet = VeruText::label("\u2022", {}, VeruText::Style::secondary);
                bullet.set_valign(Gtk::Align::BASELINE);
                // Baseline alignment on both sides keeps the bullet level with the item's text,
                // even where the two fonts differ.
                text.set_valign(Gtk::Align::BASELINE);
                text.set_hexpand(true);
                row->append(bullet);
                row->append(text);
                widget = row;
                break;
            }
            case ReaderTypography::Role::quote: {
                auto* bar = Gtk::make_managed<QuoteBar>();
                bar->setChild(&text);
                widget = bar;
                break;
            }
            case ReaderTypography::Role::preformatted: {
                // Code keeps its own line breaks; long lines scroll sideways within the plate.
                text.set_wrap(false);
                text.set_margin(12);
                auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
                scroll->set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
                // With vertical scrolling off, the scroller passes on the full height of the code,
                // so the block is shown whole and only the page scrolls up and down.
                scroll->set_propagate_natural_height(true);
                scroll->set_child(text);
                auto* plate = Gtk::make_managed<Plate>();
                plate->setChild(scroll);
                widget = plate;
                break;
            }
            case ReaderTypography::Role::paragraph: break;
        }
        content_->append(*widget);
        // For a quotation this stores the label to receive the font and the bar to receive the
        // margins.
        texts_.push_back({&text, widget, block.kind});
        blockWidgets_.push_back(widget);
    }
}

// Runs once at construction and again for each new font size. It only sets properties of existing
// widgets, so the article is not rebuilt.
void VeruReaderView::applyTypography() {
    const double f = fontSize_;
    // The limit grows with the text, which keeps the number of characters on a line about the
    // same.
    column_->setMaxWidth(ReaderTypography::columnMaxWidth(f));
    for (const Text& t : texts_) {
        if (t.kind == "title") {
            VeruText::setFont(*t.label, {.size = ReaderTypography::titleSize(f), .weight = VeruText::bold,
                                         .family = VeruText::Family::serif});
            t.spaced->set_margin_bottom(6);
            // Title and byline are not block kinds, so they must not go on to blockStyle.
            continue;
        }
        if (t.kind == "byline") {
            VeruText::setFont(*t.label, {.size = ReaderTypography::bylineSize(f)});
            t.spaced->set_margin_bottom(14);
            continue;
        }
        const auto style = ReaderTypography::blockStyle(t.kind, f);
        // A size of 18 with a spacing of 8 gives a line height of 18 × 1.2 + 8 = 29.6; without
        // spacing the helper returns 0.
        VeruText::Font font{.size = style.fontSize,
                            .family = style.role == ReaderTypography::Role::preformatted ? VeruText::Family::monospace
                                                                                        : VeruText::Family::serif,
                            .lineHeight = lineHeight(style.fontSize, style.lineSpacing)};
        if (style.isHeading) font.weight = VeruText::semibold;
        if (style.role == ReaderTypography::Role::quote) font.italic = true;
        VeruText::setFont(*t.label, font);
        // GTK margins are whole numbers, so the computed spaces are rounded to the nearest one.
        t.spaced->set_margin_top(static_cast<int>(std::lround(style.spaceAbove)));
        t.spaced->set_margin_bottom(static_cast<int>(std::lround(style.spaceBelow)));
    }
}

void VeruReaderView::applyTheme() {
    const std::string raw = defaults_.readerTheme();
    theme_ = effectiveReaderTheme(raw);
    // The state takes the stored text itself, not the theme derived from it, because the menu's
    // targets are raw values too.
    themeAction_->set_state(Glib::Variant<Glib::ustring>::create(raw));
    // A theme with a scheme of its own forces it on this view; one without must clear what an
    // earlier theme forced.
    if (auto scheme = readerThemeScheme(theme_)) {
        VeruAppearance::force(*this, *scheme);
    } else {
        VeruAppearance::clear(*this);
    }
    // Colours are resolved while drawing, so the descendants have to be drawn again as well, not
    // just the background.
    VeruAppearance::queueDrawSubtree(*this);
}

void VeruReaderView::measureProgress() {
    auto adjustment = scroller_->get_vadjustment();
    // The value is negated because the measure takes the content's offset in the view: scrolled
    // down by 300, the content starts at -300.
    const double measured = ReadingProgress::measure(-adjustment->get_value(), adjustment->get_upper(),
                                                     adjustment->get_page_size());
    // Written back on a later turn of the main loop, never while the frame is reported.
    Glib::signal_idle().connect_once([this, alive = alive_, measured] {
        // The comparison is made when the handler runs, because an earlier one in the queue may
        // have changed progress_ since the measuring.
        if (!*alive || !ReadingProgress::shouldWrite(measured, progress_)) return;
        // Stored even without a trail, so that one switched on later can start from here.
        progress_ = measured;
        if (trail_) trail_->setProgress(measured);
    });
}

void VeruReaderView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    // The theme's background covers the whole view, beyond the column as well, and is painted
    // first so that the content lies on top.
    VeruDrawing::fill(snapshot->gobj(), rect, 0, readerThemeBackground(theme_).resolve(VeruAppearance::schemeOf(*this)));
    if (Gtk::Widget* c = child()) snapshot_child(*c, snapshot);
}

}  // namespace quarn
