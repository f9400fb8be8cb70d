/*
 * Draws one Flow page as a card: a row with the icon, the title over the subtitle, and two
 * optional extras at the end, wrapped in a surface. The constructor builds the fixed parts and
 * then goes through setNode(), the same path that later hands the card to another page. From then
 * on the widgets stay and only their content, font or visibility changes. The icon keeps the
 * symbol and state it was last given and paints itself from them.
 */
#include "flow/views/FlowNodeCard.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruSurface.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruSymbols.hpp"
#include "design/components/VeruText.hpp"
#include "flow/FlowMapModel.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

#include <cmath>
#include <numbers>

namespace quarn {

namespace flowcard {

constexpr double kIconFrame = 26;
constexpr double kSymbolSize = 12;

// The kind symbol on its 26-point circle: white on the accent gradient for the
// current page, secondary on the subtle hover fill otherwise. One widget draws
// both, so a card handed to another page only changes what it draws.
class KindIcon : public Gtk::Widget {
public:
    KindIcon() : Glib::ObjectBase("QuarnFlowKindIcon") {
        set_size_request(static_cast<int>(kIconFrame), static_cast<int>(kIconFrame));
        set_valign(Gtk::Align::CENTER);
        // Pointer events pass to the widget behind the icon, and assistive tools skip it, as the
        // drawing has no text of its own to offer them.
        set_can_target(false);
        gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    }

    void set(std::string symbol, bool gradient) {
        // A card given the same page again asks for no redraw here.
        if (symbol == symbol_ && gradient == gradient_) return;
        symbol_ = std::move(symbol);
        gradient_ = gradient;
        queue_draw();
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        GtkSnapshot* s = snapshot->gobj();
        const double w = get_width();
        const double h = get_height();
        // Resolved at each draw, not stored, so the next redraw after a scheme change picks up the
        // right colours.
        const ColorScheme scheme = VeruAppearance::schemeOf(*this);
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
        cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
        // The radius follows the shorter side, so an allocation that is not square still gives a
        // circle: 26 by 30 draws a radius of 13.
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2, 0, 2 * std::numbers::pi);
        if (gradient_) {
            const auto& gradient = Veru::accentGradient();
            cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, w, h);
            for (size_t i = 0; i < gradient.colors.size(); ++i) {
                const Rgba& c = gradient.colors[i];
                cairo_pattern_add_color_stop_rgba(pattern, gradient.stopOffset(i), c.red, c.green, c.blue, c.alpha);
            }
            cairo_set_source(cr, pattern);
            // The context holds its own reference to the pattern once it is the source, so this
            // one can go before the fill.
            cairo_pattern_destroy(pattern);
        } else {
            const Rgba c = Veru::hoverFill.resolve(scheme);
            cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        }
        cairo_fill(cr);
        cairo_destroy(cr);

        // Centred on whole points, where a symbol view of its own size would stand.
        const double side = std::ceil(kSymbolSize);
        const GdkRGBA fg = VeruDrawing::gdk(gradient_ ? Rgba::white(1) : Veru::secondary.resolve(scheme));
        gtk_snapshot_save(s);
        // In the 26-point frame the 12-point symbol starts at (26 - 12) / 2 = 7 on both axes; a
        // width of 27 would give 7.5, floored to 7.
        graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>(std::floor((w - side) / 2)),
                                                      static_cast<float>(std::floor((h - side) / 2)));
        gtk_snapshot_translate(s, &origin);
        VeruSymbols::draw(*this, s, symbol_, kSymbolSize, fg);
        gtk_snapshot_restore(s);
    }

private:
    std::string symbol_;
    bool gradient_ = false;
};

}  // namespace flowcard

std::string FlowNodeCard::kindSymbol(FlowNode::Kind kind) {
    // There is no default case, so a compiler with switch warnings on points at a kind added
    // later; until it gets a case it shows the globe, like a page.
    switch (kind) {
        case FlowNode::Kind::search: return "magnifyingglass";
        case FlowNode::Kind::document: return "doc.richtext";
        case FlowNode::Kind::page: break;
    }
    return "globe";
}

namespace {

VeruText::Font titleFont(bool isCurrent) {
    return {.size = 12.5, .weight = isCurrent ? VeruText::semibold : VeruText::medium};
}

void setText(Gtk::Label& label, const std::string& text) {
    if (label.get_text().raw() != text) label.set_text(text);
}

}  // namespace

FlowNodeCard::FlowNodeCard(const FlowNode& node, bool isCurrent, bool isFork, bool compact)
    : Glib::ObjectBase("QuarnFlowNodeCard"), node_(node), isCurrent_(isCurrent), isFork_(isFork) {
    row_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
    row_->set_margin_start(9);
    row_->set_margin_end(9);
    row_->set_size_request(-1, compact ? 44 : 54);

    icon_ = Gtk::make_managed<flowcard::KindIcon>();
    icon_->set(kindSymbol(node.kind), isCurrent);
    row_->append(*icon_);

    text_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    text_->set_valign(Gtk::Align::CENTER);
    text_->set_hexpand(true);
    title_ = &VeruText::label(node.displayTitle(), titleFont(isCurrent));
    subtitle_ = &VeruText::label(FlowMapModel::cardSubtitle(node), {.size = 10.5}, VeruText::Style::secondary);
    for (auto* label : {title_, subtitle_}) {
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_single_line_mode(true);
        // With ellipsizing on, this keeps the natural width tiny, so a long title cannot widen the
        // card; the expanding text box then hands the label the room that is left.
        label->set_max_width_chars(1);
        label->set_xalign(0);
        text_->append(*label);
    }
    row_->append(*text_);

    surface_ = &veruSurface(*row_, VeruLevel::panel, 13, std::nullopt, false, isCurrent);
    setChild(surface_);
    // Comes last because it uses the row, the text box and the surface. isCurrent_ already holds
    // the new value, so the font step is skipped; the title was made with the right font above.
    setNode(node, isCurrent, isFork);
}

void FlowNodeCard::setNode(const FlowNode& node, bool isCurrent, bool isFork) {
    // Compares with the previous page's state, so it must run before isCurrent_ is overwritten
    // below.
    if (isCurrent != isCurrent_) VeruText::setFont(*title_, titleFont(isCurrent));
    node_ = node;
    isCurrent_ = isCurrent;
    isFork_ = isFork;
    icon_->set(kindSymbol(node.kind), isCurrent);
    setText(*title_, node.displayTitle());
    setText(*subtitle_, FlowMapModel::cardSubtitle(node));

    if (isFork && !fork_) {
        fork_ = Gtk::make_managed<VeruSymbolView>("arrow.triangle.branch", 10);
        fork_->setColor(DynamicColor::fixed(Veru::cyan));
        fork_->set_valign(Gtk::Align::CENTER);
        gtk_accessible_update_property(GTK_ACCESSIBLE(fork_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       tr("Fork").c_str(), -1);
        // Placed right after the text, not appended: the count may already exist from an earlier
        // page, and the badge has to stay to its left.
        row_->insert_child_after(*fork_, *text_);
    }
    if (fork_) fork_->set_visible(isFork);

    const auto count = FlowMapModel::visitCount(node);
    if (count && !count_) {
        count_ = &VeruText::label(*count, {.size = 10, .weight = VeruText::medium, .family = VeruText::Family::rounded},
                                  VeruText::Style::tertiary);
        count_->set_valign(Gtk::Align::CENTER);
        row_->append(*count_);
    }
    if (count_) {
        // Without a count the old text stays in the hidden label; it is replaced before the label
        // is shown again.
        if (count) setText(*count_, *count);
        count_->set_visible(count.has_value());
    }
    surface_->setLuminous(isCurrent, false);
}

Gtk::Label* FlowNodeCard::countLabel() {
    // A label kept from an earlier page counts as absent while hidden, so callers see only what
    // belongs to the present page.
    return count_ && count_->get_visible() ? count_ : nullptr;
}

VeruSymbolView* FlowNodeCard::forkBadge() {
    return fork_ && fork_->get_visible() ? fork_ : nullptr;
}

}  // namespace quarn
