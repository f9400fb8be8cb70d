#include "flow/views/FlowNodeCard.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruSurface.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "flow/FlowMapModel.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

#include <numbers>

namespace quarn {

namespace {

constexpr double kIconFrame = 26;

// The kind symbol on its 26-point circle: the accent gradient for the current
// page, the subtle hover fill otherwise.
class KindIcon : public VeruBin {
public:
    KindIcon(Gtk::Widget& symbol, bool gradient) : Glib::ObjectBase("QuarnFlowKindIcon"), gradient_(gradient) {
        setChild(&symbol);
        set_size_request(static_cast<int>(kIconFrame), static_cast<int>(kIconFrame));
        set_valign(Gtk::Align::CENTER);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const double w = get_width();
        const double h = get_height();
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2, 0, 2 * std::numbers::pi);
        if (gradient_) {
            const auto& gradient = Veru::accentGradient();
            cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, w, h);
            for (size_t i = 0; i < gradient.colors.size(); ++i) {
                const Rgba& c = gradient.colors[i];
                cairo_pattern_add_color_stop_rgba(pattern, gradient.stopOffset(i), c.red, c.green, c.blue, c.alpha);
            }
            cairo_set_source(cr, pattern);
            cairo_pattern_destroy(pattern);
        } else {
            const Rgba c = Veru::hoverFill.resolve(VeruAppearance::schemeOf(*this));
            cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        }
        cairo_fill(cr);
        cairo_destroy(cr);
        if (auto* c = child()) snapshot_child(*c, snapshot);
    }

private:
    bool gradient_;
};

}  // namespace

std::string FlowNodeCard::kindSymbol(FlowNode::Kind kind) {
    switch (kind) {
        case FlowNode::Kind::search: return "magnifyingglass";
        case FlowNode::Kind::document: return "doc.richtext";
        case FlowNode::Kind::page: break;
    }
    return "globe";
}

FlowNodeCard::FlowNodeCard(const FlowNode& node, bool isCurrent, bool isFork, bool compact)
    : Glib::ObjectBase("QuarnFlowNodeCard"), node_(node), isCurrent_(isCurrent), isFork_(isFork) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
    row->set_margin_start(9);
    row->set_margin_end(9);
    row->set_size_request(-1, compact ? 44 : 54);

    auto* symbol = Gtk::make_managed<VeruSymbolView>(kindSymbol(node.kind), 12);
    symbol->set_halign(Gtk::Align::CENTER);
    symbol->set_valign(Gtk::Align::CENTER);
    symbol->setColor(isCurrent ? DynamicColor::fixed(Rgba::white(1)) : Veru::secondary);
    row->append(*Gtk::make_managed<KindIcon>(*symbol, isCurrent));

    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    text->set_valign(Gtk::Align::CENTER);
    text->set_hexpand(true);
    title_ = &VeruText::label(node.displayTitle(),
                              {.size = 12.5, .weight = isCurrent ? VeruText::semibold : VeruText::medium});
    subtitle_ = &VeruText::label(FlowMapModel::cardSubtitle(node), {.size = 10.5}, VeruText::Style::secondary);
    for (auto* label : {title_, subtitle_}) {
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_single_line_mode(true);
        label->set_max_width_chars(1);
        label->set_xalign(0);
        text->append(*label);
    }
    row->append(*text);

    if (isFork) {
        fork_ = Gtk::make_managed<VeruSymbolView>("arrow.triangle.branch", 10);
        fork_->setColor(DynamicColor::fixed(Veru::cyan));
        fork_->set_valign(Gtk::Align::CENTER);
        gtk_accessible_update_property(GTK_ACCESSIBLE(fork_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       tr("Fork").c_str(), -1);
        row->append(*fork_);
    }
    if (auto count = FlowMapModel::visitCount(node)) {
        count_ = &VeruText::label(*count, {.size = 10, .weight = VeruText::medium, .family = VeruText::Family::rounded},
                                  VeruText::Style::tertiary);
        count_->set_valign(Gtk::Align::CENTER);
        row->append(*count_);
    }

    surface_ = &veruSurface(*row, VeruLevel::panel, 13, std::nullopt, false, isCurrent);
    setChild(surface_);
}

}  // namespace quarn
