/*
 * Builds a catalogue page as two columns of equal width, light and then dark, so that a look can
 * be compared in both schemes. `schemeColumn` assembles the foundation page from section
 * functions, each of which returns a managed box for the column to own; the other two pages come
 * from VeruComponentGallery. States that need a pointer or keyboard focus are put on by handlers
 * that run when the widget is mapped. Swatches and plots resolve their colours as they draw, from
 * the scheme set on the column above them.
 */
#include "design/components/VeruGallery.hpp"

#include "design/AnimatedValue.hpp"
#include "design/MotionPolicy.hpp"
#include "design/SymbolCatalogue.hpp"
#include "design/Veru.hpp"
#include "design/VeruStyleSheet.hpp"
#include "design/components/ScrollWheelReader.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruComponentGallery.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruField.hpp"
#include "design/components/VeruFloatingPanel.hpp"
#include "design/components/VeruGrid.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruPressContent.hpp"
#include "design/components/VeruPressStyle.hpp"
#include "design/components/VeruSurface.hpp"
#include "design/components/VeruSymbolView.hpp"

#include <gtkmm.h>

namespace quarn {

namespace {

// A rounded tile of one token, resolved for the tile's own scheme.
class Swatch : public Gtk::Widget {
public:
    // `gradient` is borrowed and must outlive the tile; when it is given, `color` is not used.
    Swatch(DynamicColor color, const LinearGradient* gradient = nullptr)
        : Glib::ObjectBase("QuarnGallerySwatch"), color_(color), gradient_(gradient) {
        set_size_request(30, 30);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        GtkSnapshot* s = snapshot->gobj();
        const ColorScheme scheme = VeruAppearance::schemeOf(*this);
        const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        if (gradient_) {
            // The gradient node fills a plain rectangle, so the rounded corners come from this
            // clip; the pop below must match the push.
            const GskRoundedRect clip = VeruDrawing::rounded(rect, 8);
            gtk_snapshot_push_rounded_clip(s, &clip);
            std::vector<GskColorStop> stops;
            for (size_t i = 0; i < gradient_->colors.size(); ++i) {
                // GTK wants the offsets between 0 and 1 in rising order, which relies on
                // `stopOffset` growing with the index.
                stops.push_back({static_cast<float>(gradient_->stopOffset(i)), VeruDrawing::gdk(gradient_->colors[i])});
            }
            const bool diagonal = gradient_->direction == LinearGradient::Direction::diagonal;
            graphene_point_t from = GRAPHENE_POINT_INIT(0, 0);
            // A 30 by 30 tile runs from (0, 0) to (30, 30) when diagonal and to (30, 0) otherwise.
            graphene_point_t to = GRAPHENE_POINT_INIT(rect.size.width, diagonal ? rect.size.height : 0);
            gtk_snapshot_append_linear_gradient(s, &rect, &from, &to, stops.data(), stops.size());
            gtk_snapshot_pop(s);
        } else {
            VeruDrawing::fill(s, rect, 8, color_.resolve(scheme));
        }
        const Rgba hairline[] = {Veru::hairline.resolve(scheme)};
        VeruDrawing::strokeInside(s, rect, 8, 1, hairline, VeruDrawing::Axis::vertical, 1);
    }

private:
    DynamicColor color_;
    const LinearGradient* gradient_;
};

// Each motion token's timing under the default policy, drawn as value over time.
class MotionPlot : public Gtk::Widget {
public:
    MotionPlot() : Glib::ObjectBase("QuarnGalleryMotionPlot") { set_size_request(-1, 70); }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const double w = get_width(), h = get_height();
        const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
        // This context is the method's to destroy, once all the cells are drawn.
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
        const ColorScheme scheme = VeruAppearance::schemeOf(*this);
        const double cell = w / allMotionTokens.size();
        for (size_t i = 0; i < allMotionTokens.size(); ++i) {
            // Each cell keeps 6 points free on both sides. At the requested height of 70 the frame
            // runs from 4 to 52, and the caption's baseline is at 65.
            const double x0 = i * cell + 6, pw = cell - 12, ph = h - 22, y0 = 4;
            const Rgba axis = Veru::hairline.resolve(scheme);
            cairo_set_source_rgba(cr, axis.red, axis.green, axis.blue, axis.alpha);
            cairo_set_line_width(cr, 1);
            VeruDrawing::roundedPath(cr, x0, y0, pw, ph, 6);
            cairo_stroke(cr);
            AnimatedValue<1> v({0.0});
            // Starting the clock at 0 lets the loop sample the curve at once, as a function of
            // time, with no Animator running. The policy is a fresh default, so the plot doesn't
            // change with the window's own.
            v.animateTo({1.0}, MotionPolicy{}.resolve(allMotionTokens[i]), 0);
            const Rgba line = Veru::paletteColor(static_cast<int>(i));
            cairo_set_source_rgba(cr, line.red, line.green, line.blue, 1);
            cairo_set_line_width(cr, 1.6);
            // 61 samples cover the times 0 to 0.8, so a motion that lasts longer is cut off at the
            // right edge.
            for (int k = 0; k <= 60; ++k) {
                const double t = 0.8 * k / 60.0;
                const double px = x0 + 4 + (pw - 8) * k / 60.0;
                // Cairo's y grows downwards, so the value is subtracted. In a 70-point widget,
                // value 0 lies at 46 and value 1 at 12, which leaves 8 points below the frame's
                // top edge for a curve that overshoots.
                const double py = y0 + ph - 6 - (ph - 14) * v.valueAt(t)[0];
                k == 0 ? cairo_move_to(cr, px, py) : cairo_line_to(cr, px, py);
            }
            // Stroking also clears the path, so the next cell's frame starts afresh.
            cairo_stroke(cr);
            const Rgba text = Veru::secondary.resolve(scheme);
            cairo_set_source_rgba(cr, text.red, text.green, text.blue, text.alpha);
            cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, 10);
            cairo_move_to(cr, x0 + 2, h - 5);
            cairo_show_text(cr, std::string(rawValue(allMotionTokens[i])).c_str());
        }
        cairo_destroy(cr);
    }
};

// The result, like those of the helpers below, is managed: the container it is appended to owns
// it.
Gtk::Label* caption(const std::string& text, const char* cls = "veru-secondary") {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class(cls);
    label->add_css_class("gallery-caption");
    label->set_halign(Gtk::Align::START);
    return label;
}

Gtk::Label* heading(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(Glib::ustring(text).uppercase());
    label->add_css_class("gallery-heading");
    label->set_halign(Gtk::Align::START);
    return label;
}

Gtk::Box* row(int spacing = 10) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing);
    return box;
}

Gtk::Box* column(int spacing = 6) { return Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing); }

Gtk::Widget* labelled(Gtk::Widget& widget, const std::string& text) {
    auto* box = column(4);
    box->append(widget);
    auto* label = caption(text);
    label->set_halign(Gtk::Align::CENTER);
    box->append(*label);
    return box;
}

Gtk::Widget* tokensSection() {
    auto* box = column(8);
    box->append(*heading("Tokens"));
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_column_spacing(6);
    grid->set_row_spacing(4);
    const char* names[] = {"obsidian",   "midnight",     "violet",         "cyan",          "blue",
                           "accent",     "link",         "canvas",         "background",    "control-fill",
                           "subtle-fill", "hairline",    "hover-fill",     "selection-fill", "material-tint",
                           "selection-edge-top", "selection-edge-bottom", "primary", "secondary", "tertiary",
                           "palette-0",  "palette-1",    "palette-2",      "palette-3",     "palette-4",
                           "palette-5"};
    int i = 0;
    auto place = [&](Gtk::Widget& tile, const std::string& name) {
        auto* cell = column(2);
        tile.set_halign(Gtk::Align::CENTER);
        cell->append(tile);
        auto* label = caption(name, "veru-tertiary");
        label->add_css_class("gallery-token");
        label->set_halign(Gtk::Align::CENTER);
        // A long name is cut with an ellipsis at about nine characters. The columns are
        // homogeneous, so one wide label would widen all of them.
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_max_width_chars(9);
        cell->append(*label);
        // Ten tiles to a row: tile 13 goes to column 3 of row 1.
        grid->attach(*cell, i % 10, i / 10);
        ++i;
    };
    for (const char* name : names) {
        for (const auto& entry : Veru::colorTable()) {
            // The counter moves only when a tile is placed, so a name the table lacks leaves no
            // gap. The order of `names`, not of the table, decides where a tile goes.
            if (entry.name == name) place(*Gtk::make_managed<Swatch>(entry.color), std::string(entry.name));
        }
    }
    for (const auto& entry : Veru::gradientTable()) {
        if (entry.name != "diagonal-gradient" && entry.name != "horizontal-gradient") continue;
        // The background colour is a filler that the tile doesn't paint, since a gradient is
        // given.
        place(*Gtk::make_managed<Swatch>(Veru::background, &entry.gradient()), std::string(entry.name));
    }
    grid->set_column_homogeneous(true);
    box->append(*grid);
    return box;
}

Gtk::Widget* surfacesSection() {
    auto* box = column(10);
    box->append(*heading("Surfaces"));
    auto* line = row(18);
    struct Card {
        VeruLevel level;
        const char* title;
        std::optional<DynamicColor> tint;
        bool interactive;
        bool luminous;
    };
    // The last two rows reuse the floating and panel levels to show the luminous and the tinted
    // look.
    const Card cards[] = {
        {VeruLevel::chrome, "chrome", std::nullopt, false, false},
        {VeruLevel::panel, "panel", std::nullopt, false, false},
        {VeruLevel::floating, "floating", std::nullopt, true, false},
        {VeruLevel::overlay, "overlay", std::nullopt, false, false},
        {VeruLevel::floating, "luminous", std::nullopt, false, true},
        {VeruLevel::panel, "tinted", DynamicColor::fixed(Veru::violet), false, false},
    };
    for (const Card& card : cards) {
        auto* content = column(2);
        content->set_size_request(82, 58);
        content->set_valign(Gtk::Align::CENTER);
        auto* title = Gtk::make_managed<Gtk::Label>(card.title);
        title->add_css_class("gallery-card-title");
        title->set_vexpand(true);
        content->append(*title);
        auto& surface = veruSurface(*content, card.level, 14, card.tint, card.interactive, card.luminous);
        if (card.interactive) {
            // Show the pointer highlight as if the pointer rested near the top left.
            surface.signal_map().connect([&surface] {
                // No real pointer is needed: emitting `enter` at (24, 16) runs the handlers
                // connected to it. Being tied to map, this repeats each time the surface is shown
                // again.
                if (auto controller = surface.observe_controllers()->get_object(0)) {
                    g_signal_emit_by_name(controller->gobj(), "enter", 24.0, 16.0);
                }
            });
        }
        line->append(surface);
    }
    box->append(*line);
    return box;
}

Gtk::Widget* controlsSection() {
    auto* box = column(10);
    box->append(*heading("Fields, panel and transition"));
    auto* line = row(18);

    auto* fields = column(12);
    for (bool focused : {false, true}) {
        auto* entry = Gtk::make_managed<Gtk::Entry>();
        entry->set_placeholder_text(focused ? "Focused field" : "Search or enter address");
        entry->set_margin_start(10);
        entry->set_margin_end(10);
        entry->set_margin_top(3);
        entry->set_margin_bottom(3);
        entry->set_size_request(210, -1);
        // Keeps keyboard focus out of the entry; otherwise the field would follow it and lose the
        // state shown here.
        entry->set_can_focus(false);
        auto* field = Gtk::make_managed<VeruField>(*entry, 10);
        // `setFocused` looks up the motion policy through the parents, and the field has none yet
        // at this point; when it is mapped it has them. Later maps change nothing, as the field is
        // already focused.
        if (focused) field->signal_map().connect([field] { field->setFocused(true); });
        fields->append(*field);
    }
    line->append(*fields);

    auto* panelContent = column(4);
    panelContent->set_margin(12);
    auto* panelTitle = Gtk::make_managed<Gtk::Label>("Floating panel");
    panelTitle->add_css_class("gallery-card-title");
    panelTitle->set_halign(Gtk::Align::START);
    panelContent->append(*panelTitle);
    panelContent->append(*caption("Overlay surface, clipped,\ngrows from its anchor"));
    auto* panel = Gtk::make_managed<VeruFloatingPanel>(*panelContent, 16, std::nullopt, VeruFloatingPanel::UnitPoint::top());
    panel->set_valign(Gtk::Align::START);
    line->append(*panel);

    // A transition slot that swaps its child on click.
    auto* slotBox = column(6);
    auto* slot = Gtk::make_managed<TransitionSlot>();
    slot->set_size_request(120, 44);
    auto makeChip = [](const char* text, int paletteIndex) {
        auto* label = Gtk::make_managed<Gtk::Label>(text);
        label->add_css_class("gallery-chip");
        label->add_css_class(VeruStyleSheet::backgroundClass("palette-" + std::to_string(paletteIndex)));
        return label;
    };
    auto* first = makeChip("First", 0);
    auto* second = makeChip("Second", 2);
    // The slot shows one chip at a time, and a widget without a parent has no container to own it.
    // These extra references keep the chip that is out alive for the next swap.
    g_object_ref(first->gobj());
    g_object_ref(second->gobj());
    slot->setChild(first);
    auto* swap = Gtk::make_managed<Gtk::Button>("Swap");
    VeruPressStyle{0.9, std::nullopt}.apply(*swap);
    swap->add_css_class("gallery-text-button");
    swap->signal_clicked().connect([slot, first, second] {
        // Each click picks whichever chip is not the slot's child now. The policy comes from
        // `MotionPolicy::current()`, which is given no widget, so an override on a subtree can't
        // affect this swap.
        slot->setChild(slot->child() == first ? second : first, VeruTransition::moveAndFade(VeruTransition::Edge::bottom),
                       MotionPolicy::current().resolve(MotionToken::spring));
    });
    slotBox->append(*slot);
    slotBox->append(*swap);
    line->append(*slotBox);
    box->append(*line);
    return box;
}

Gtk::Widget* buttonsSection() {
    auto* box = column(10);
    box->append(*heading("Icon buttons and press style"));
    auto* line = row(14);
    struct Sample {
        const char* symbol;
        const char* label;
        bool active;
        std::optional<DynamicColor> tint;
        const char* state;  // "hover", "disabled", "pressed" or ""
    };
    const Sample samples[] = {
        {"sidebar.leading", "Show or Hide Sidebar", false, std::nullopt, ""},
        {"arrow.clockwise", "Reload", false, std::nullopt, "hover"},
        {"shield.lefthalf.filled", "Privacy protection", true, std::nullopt, ""},
        {"sparkle", "Tab Constellation", true, DynamicColor::fixed(Veru::cyan), ""},
        {"bookmark", "Add Bookmark", false, DynamicColor::fixed(Veru::palette[5]), ""},
        {"chevron.up", "Find Previous", false, std::nullopt, "disabled"},
        {"plus", "New Tab", false, std::nullopt, "pressed"},
    };
    for (const Sample& sample : samples) {
        auto* button = Gtk::make_managed<VeruIconButton>(sample.symbol, sample.label, sample.active, sample.tint, 28, [] {});
        const std::string state = sample.state;
        // Insensitivity lasts, so it can be set at once; hover and pressed are applied on each map
        // instead.
        if (state == "disabled") button->set_sensitive(false);
        if (state == "hover" || state == "pressed") {
            button->signal_map().connect([button, state] {
                auto controllers = button->observe_controllers();
                for (guint i = 0; i < controllers->get_n_items(); ++i) {
                    auto c = controllers->get_object(i);
                    // The list holds every kind of controller, and others may have no `enter` or
                    // one with different arguments (a focus controller's takes none), so the type
                    // is checked before emitting.
                    if (GTK_IS_EVENT_CONTROLLER_MOTION(c->gobj())) g_signal_emit_by_name(c->gobj(), "enter", 4.0, 4.0);
                }
                if (state == "pressed") button->pressContent().setPressed(true);
            });
        }
        // Active wins over the state's name: the cyan sample reads "active · tint", the bookmark
        // "normal · tint".
        std::string text = sample.active ? "active" : state.empty() ? "normal" : state;
        if (sample.tint) text += " · tint";
        line->append(*labelled(*button, text));
    }
    auto* text = Gtk::make_managed<Gtk::Button>("Press style");
    VeruPressStyle{0.85, VeruHaptics::Kind::snap}.apply(*text);
    text->add_css_class("gallery-text-button");
    line->append(*labelled(*text, "0.85 · snap"));
    box->append(*line);
    return box;
}

Gtk::Widget* symbolsSection() {
    auto* box = column(8);
    auto* head = row(10);
    head->append(*heading("Symbols"));
    // These five are painted with the diagonal gradient; the symbols in the grid below are given
    // no colour.
    for (const char* name : {"sparkles", "checkmark.circle", "eye", "square.dashed", "magnifyingglass"}) {
        auto* symbol = Gtk::make_managed<VeruSymbolView>(name, 18);
        symbol->setGradient(Veru::diagonalGradient());
        head->append(*symbol);
    }
    box->append(*head);
    auto* grid = Gtk::make_managed<Gtk::FlowBox>();
    grid->set_selection_mode(Gtk::SelectionMode::NONE);
    grid->set_max_children_per_line(30);
    // The box fits 24 to 30 symbols on a line as the width allows. The minimum also sets how
    // narrow the column can get: 24 symbols of 21 plus 23 gaps of 2 make at least 550 points,
    // before any padding.
    grid->set_min_children_per_line(24);
    grid->set_homogeneous(true);
    grid->set_column_spacing(2);
    grid->set_row_spacing(2);
    for (const auto& entry : SymbolCatalogue::entries()) {
        auto* symbol = Gtk::make_managed<VeruSymbolView>(std::string(entry.symbol), 16);
        symbol->set_size_request(21, 21);
        symbol->set_tooltip_text(std::string(entry.symbol));
        // GTK passes over widgets that can't be targeted when it looks for the one under the
        // pointer, and the tooltip would then not appear.
        symbol->set_can_target(true);
        grid->append(*symbol);
    }
    box->append(*grid);
    return box;
}

Gtk::Widget* motionAndGridSection() {
    auto* box = column(8);
    box->append(*heading("Motion tokens and viewport grid"));
    auto* line = row(16);
    auto* plot = Gtk::make_managed<MotionPlot>();
    plot->set_hexpand(true);
    line->append(*plot);
    VeruViewport viewport;
    viewport.scale = 1;
    viewport.offset = {-7, 5};
    auto* grid = Gtk::make_managed<VeruGrid>(viewport, 6);
    // The lambda owns its copy of the viewport and changes it from event to event. The grid learns
    // of a change only through `setViewport`, and nothing is read back from it.
    auto* reader = Gtk::make_managed<ScrollWheelReader>([grid, viewport](double dx, double dy, bool command) mutable {
        if (command) {
            // Only the sign of `dy` counts: above 0 the pinch factor is 1.06, otherwise, 0
            // included, 0.94. Ending the gesture at once makes each wheel event a complete pinch.
            viewport.pinch(dy > 0 ? 1.06 : 0.94, {0, 0}, 0.2, 3);
            viewport.endGesture();
        } else {
            viewport.offset.width += dx;
            viewport.offset.height += dy;
        }
        grid->setViewport(viewport);
    });
    reader->setChild(grid);
    reader->set_size_request(200, 70);
    // The plot alone expands, so extra width goes to the curves. An explicit false also stops a
    // child's expand flag from passing up.
    reader->set_hexpand(false);
    auto& gridSurface = veruSurface(*reader, VeruLevel::panel, 12);
    line->append(gridSurface);
    box->append(*line);
    return box;
}

Gtk::Widget* schemeColumn(ColorScheme scheme) {
    auto* page = column(14);
    page->add_css_class(VeruStyleSheet::backgroundClass("canvas"));
    page->add_css_class("gallery-page");
    page->set_hexpand(true);
    // The sections take no scheme argument, so it is set here once, on their common ancestor.
    VeruAppearance::force(*page, scheme);
    auto* title = Gtk::make_managed<Gtk::Label>(scheme == ColorScheme::dark ? "Dark" : "Light");
    title->add_css_class("gallery-heading");
    title->add_css_class("gallery-title");
    title->set_halign(Gtk::Align::START);
    page->append(*title);
    page->append(*tokensSection());
    page->append(*surfacesSection());
    page->append(*buttonsSection());
    page->append(*controlsSection());
    page->append(*motionAndGridSection());
    page->append(*symbolsSection());
    return page;
}

}  // namespace

VeruGallery::VeruGallery(Page page) : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0) {
    static bool styled = false;
    // The rules go to the whole display, so adding them once serves every gallery; the flag keeps
    // a second one from adding another provider.
    if (!styled) {
        styled = true;
        auto css = Gtk::CssProvider::create();
        css->load_from_data(
            ".gallery-page { padding: 16px 26px; } .gallery-page flowboxchild { padding: 1px; }"
            ".gallery-heading { font-size: 10.5px; font-weight: 600; letter-spacing: 0.6px; }"
            ".gallery-heading.gallery-title { font-size: 20px; font-weight: 700; letter-spacing: 0; }"
            ".gallery-token { font-size: 8.5px; }"
            ".gallery-caption { font-size: 10px; }"
            ".gallery-card-title { font-size: 12px; font-weight: 600; }"
            ".gallery-chip { padding: 6px 12px; border-radius: 999px; color: white; font-weight: 600; }"
            ".gallery-text-button { padding: 4px 10px; }");
        // One step above the application priority, so these rules beat those of providers added at
        // exactly that priority.
        Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    }
    set_homogeneous(true);
    // Both columns are built in full here, so a page costs two sets of widgets; appending the
    // light one first puts it at the start.
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        switch (page) {
            case Page::foundation: append(*schemeColumn(scheme)); break;
            case Page::components: append(VeruComponentGallery::componentsColumn(scheme)); break;
            case Page::content: append(VeruComponentGallery::contentColumn(scheme)); break;
        }
    }
}

}  // namespace quarn
