/*
 * Lays out and paints one tab and decides which of its parts show. Setters store their value in
 * options_, and those that affect visibility or text style go through refresh, which derives the
 * children's state from options_ and hovering_. plateRect gives the resting geometry that layout,
 * painting and the glide share. Tabs of one namespace share a pointer to the tab that last took
 * the selection plate; takeSelectionPlate moves it on and starts the glide that snapshot_vfunc
 * paints.
 */
#include "design/components/VeruTab.hpp"

#include "design/AnimationTransaction.hpp"
#include "design/Veru.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruBin.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruPressStyle.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruWidgets.hpp"

#include <gtkmm/eventcontrollermotion.h>

#include <algorithm>
#include <cmath>

namespace quarn {

// The close button's label: the symbol on a circle that lights up while the tab is hovered.
class VeruTab::CloseFace : public VeruBin {
public:
    // The face keeps a reference to the tab and asks it about hover at each draw, so a hover
    // change shows only once refresh queues a redraw of the face.
    explicit CloseFace(VeruTab& tab) : Glib::ObjectBase("QuarnVeruTabCloseFace"), tab_(tab) {
        const int side = static_cast<int>(VeruTabLayout::closeButtonSize);
        set_size_request(side, side);
        auto* symbol = Gtk::make_managed<VeruSymbolView>("xmark", VeruTabLayout::closeSymbolSize);
        symbol->set_halign(Gtk::Align::CENTER);
        symbol->set_valign(Gtk::Align::CENTER);
        symbol->setColor(Veru::secondary);
        setChild(symbol);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        if (tab_.isHovering()) {
            const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
            const graphene_rect_t circle = GRAPHENE_RECT_INIT(0, 0, w, h);
            // A radius of half the shorter side makes the square a circle. The child is drawn
            // afterwards, so the symbol lies on top.
            VeruDrawing::fill(snapshot->gobj(), circle, std::min(w, h) / 2,
                              Veru::hoverFill.resolve(VeruAppearance::schemeOf(*this)));
        }
        if (Gtk::Widget* c = child()) snapshot_child(*c, snapshot);
    }

private:
    VeruTab& tab_;
};

VeruTab::VeruTab(Options options, Gtk::Widget& icon)
    : Glib::ObjectBase("QuarnVeruTab"), options_(std::move(options)), animator_(*this) {
    row_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, static_cast<int>(VeruTabLayout::spacing));
    row_->set_valign(Gtk::Align::CENTER);

    auto* frame = Gtk::make_managed<VeruBin>();
    const int iconSide = static_cast<int>(VeruTabLayout::iconSize);
    frame->set_size_request(iconSide, iconSide);
    icon.set_halign(Gtk::Align::CENTER);
    icon.set_valign(Gtk::Align::CENTER);
    frame->setChild(&icon);
    iconFrame_ = frame;
    row_->append(*frame);

    title_ = Gtk::make_managed<Gtk::Label>(options_.title);
    title_->set_xalign(0);
    // The title takes the spare width, which pushes the badge and close button to the far end;
    // when space is short it ends in an ellipsis.
    title_->set_hexpand(true);
    title_->set_single_line_mode(true);
    title_->set_ellipsize(Pango::EllipsizeMode::END);
    row_->append(*title_);

    badge_ = Gtk::make_managed<VeruSymbolView>(options_.badge.value_or(""), VeruTabLayout::badgeFontSize);
    badge_->setColor(Veru::secondary);
    row_->append(*badge_);

    close_ = Gtk::make_managed<Gtk::Button>();
    close_->set_child(*Gtk::make_managed<CloseFace>(*this));
    VeruPressStyle{VeruTabLayout::closePressScale, std::nullopt}.apply(*close_);
    close_->set_focus_on_click(false);
    close_->set_valign(Gtk::Align::CENTER);
    close_->signal_clicked().connect([this] {
        // Calling an empty std::function throws, so a tab without a callback ignores the click.
        if (options_.onClose) options_.onClose();
    });
    g_object_ref_sink(close_->gobj());  // kept while it is out of the slot
    closeSlot_ = Gtk::make_managed<TransitionSlot>();
    closeSlot_->set_valign(Gtk::Align::CENTER);
    row_->append(*closeSlot_);

    row_->insert_at_end(*this);
    VeruWidgets::unparentChildrenOnDestroy(*this);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovering(true); });
    motion->signal_leave().connect([this] { setHovering(false); });
    add_controller(motion);

    // This runs refresh, which touches the title, badge, slot and button, so all of them must
    // exist by now.
    setShowsClose(options_.showsClose);
    // A tab created selected claims the plate directly instead of through takeSelectionPlate, so
    // it appears with the plate in place and no glide.
    if (options_.isSelected && options_.tabNamespace) options_.tabNamespace->source_ = this;
    refresh();
}

VeruTab::~VeruTab() {
    // The namespace is shared and can outlive this tab, and it holds a plain pointer. It is
    // cleared only if it still names this tab, so another tab's claim survives.
    if (options_.tabNamespace && options_.tabNamespace->source_ == this) options_.tabNamespace->source_ = nullptr;
    VeruWidgets::unparentChildren(GTK_WIDGET(gobj()));
    // Gives back the reference taken in the constructor, which kept the button alive whether or
    // not it was in the slot.
    g_object_unref(close_->gobj());
}

bool VeruTab::showsCloseButton() const {
    return VeruTabLayout::showsCloseButton(options_.isPinned, options_.showsClose, static_cast<bool>(options_.onClose),
                                           options_.isSelected, hovering_);
}

void VeruTab::setTitle(const std::string& title) {
    options_.title = title;
    title_->set_text(title);
    queue_resize();
}

// Deselecting leaves the namespace pointing here on purpose: the tab selected next needs it to
// know where its glide starts. The caller may therefore deselect the old tab before or after
// selecting the new one.
void VeruTab::setSelected(bool isSelected) {
    if (isSelected == options_.isSelected) return;
    options_.isSelected = isSelected;
    if (isSelected) takeSelectionPlate();
    refresh();
}

void VeruTab::setPinned(bool isPinned) {
    options_.isPinned = isPinned;
    refresh();
    // A pinned tab measures to a fixed width, so the change needs a new layout as well as the
    // refresh.
    queue_resize();
}

void VeruTab::setAccent(std::optional<DynamicColor> accent) {
    options_.accent = std::move(accent);
    queue_draw();
}

void VeruTab::setBadge(std::optional<std::string> badge) {
    options_.badge = std::move(badge);
    // When the badge is removed the view keeps its last symbol and refresh merely hides it.
    if (options_.badge) badge_->setSymbol(*options_.badge);
    refresh();
}

void VeruTab::setShowsClose(bool showsClose) {
    options_.showsClose = showsClose;
    refresh();
}

void VeruTab::setOnClose(std::function<void()> onClose) {
    options_.onClose = std::move(onClose);
    refresh();
}

void VeruTab::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    refresh();
}

// Can be called at any time and repeatedly, since it works from the stored state alone and changes
// the slot only when the button has to come or go.
void VeruTab::refresh() {
    const bool pinned = options_.isPinned;
    const bool selected = options_.isSelected;
    title_->set_visible(!pinned);
    badge_->set_visible(!pinned && options_.badge.has_value());
    closeSlot_->set_visible(!pinned);
    VeruText::setFont(*title_, {.size = VeruTabLayout::titleFontSize, .weight = selected ? VeruText::medium : VeruText::regular});
    VeruText::setStyle(*title_, selected ? VeruText::Style::primary : VeruText::Style::secondary);

    gtk_accessible_update_property(GTK_ACCESSIBLE(close_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   options_.closeLabel.c_str(), -1);
    close_->set_tooltip_text(options_.closeLabel);
    const bool show = showsCloseButton();
    const MotionAnimation animation = AnimationTransaction::currentAnimation();
    // Comparing with the slot's current child keeps a refresh for some other reason, such as a new
    // badge, from setting the same button again and restarting its fade.
    if (show && closeSlot_->child() != close_) {
        closeSlot_->setChild(close_, VeruTransition::opacity(), animation);
    } else if (!show && closeSlot_->child()) {
        closeSlot_->setChild(nullptr, VeruTransition::opacity(), animation);
    }
    // Queuing a draw on the tab does not make GTK snapshot its children again, so the button and
    // its face, which paints the hover circle, are queued separately.
    close_->queue_draw();
    if (Gtk::Widget* face = close_->get_child()) face->queue_draw();
    queue_draw();
}

// The resting plate in this tab's coordinates, centred across the allocation and as tall as the
// tab. If the allocation is wider than the plate, the rest is split evenly: a plate of 40 in a
// width of 60 starts at 10.
graphene_rect_t VeruTab::plateRect() const {
    const double width = options_.isPinned ? VeruTabLayout::pinnedWidth
                                           : std::min<double>(get_width(), VeruTabLayout::maxWidth);
    const double x = (get_width() - width) / 2;
    return GRAPHENE_RECT_INIT(static_cast<float>(x), 0, static_cast<float>(width), static_cast<float>(get_height()));
}

void VeruTab::takeSelectionPlate() {
    if (!options_.tabNamespace) return;
    VeruTab* previous = options_.tabNamespace->source_;
    // The claim is made before the checks that may skip the glide, so the next selection finds the
    // right tab even when this one did not animate.
    options_.tabNamespace->source_ = this;
    const MotionAnimation animation = AnimationTransaction::currentAnimation();
    // A glide needs another tab to start from, an animation to run and both tabs mapped; otherwise
    // the plate simply appears at rest.
    if (!previous || previous == this || animation.isNone() || !get_mapped() || !previous->get_mapped()) return;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(GTK_WIDGET(previous->gobj()), GTK_WIDGET(gobj()), &bounds)) return;
    const graphene_rect_t from = previous->plateRect();
    const graphene_rect_t to = plateRect();
    // Moves the old tab's plate into this tab's coordinates, since this tab does the painting. If
    // the old tab lies 120 to the left and its plate starts at 10 within it, the glide starts at x
    // = -110.
    glide_.jumpTo({bounds.origin.x + from.origin.x, bounds.origin.y + from.origin.y, from.size.width, from.size.height});
    gliding_ = true;
    animator_.animate(
        glide_, {to.origin.x, to.origin.y, to.size.width, to.size.height}, animation, [this](const auto&) { queue_draw(); },
        [this] {
            // From here on painting uses plateRect again, so the plate follows later size changes;
            // the glide's target was fixed when it began.
            gliding_ = false;
            queue_draw();
        });
}

void VeruTab::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                            int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::VERTICAL) {
        int min = 0, nat = 0, b1 = -1, b2 = -1;
        row_->measure(orientation, -1, min, nat, b1, b2);
        // The tab is at least its standard height and grows if the row needs more.
        minimum = natural = std::max(static_cast<int>(VeruTabLayout::height), min);
        return;
    }
    if (options_.isPinned) {
        minimum = natural = static_cast<int>(VeruTabLayout::pinnedWidth);
        return;
    }
    int min = 0, nat = 0, b1 = -1, b2 = -1;
    row_->measure(orientation, forSize, min, nat, b1, b2);
    // The minimum is the layout's fixed value and not the row's own, while the natural width is
    // worked out from the row's natural width, which varies with the title.
    minimum = static_cast<int>(VeruTabLayout::minWidth);
    natural = static_cast<int>(std::lround(VeruTabLayout::width(false, nat)));
}

// Places the row inside the resting plate, so the content stays put while the plate glides. With a
// plate at 10, 100 wide, and padding of 8, the row starts at 18 and is 84 wide; the width is held
// at 0 or more for very narrow plates.
void VeruTab::size_allocate_vfunc(int width, int height, int baseline) {
    const graphene_rect_t plate = plateRect();
    const int pad = static_cast<int>(VeruTabLayout::horizontalPadding(options_.isPinned));
    const int x = static_cast<int>(std::lround(plate.origin.x)) + pad;
    const int w = std::max(0, static_cast<int>(std::lround(plate.size.width)) - 2 * pad);
    row_->size_allocate(Gtk::Allocation(x, 0, w, height), baseline);
}

void VeruTab::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const ColorScheme scheme = VeruAppearance::schemeOf(*this);
    const float r = static_cast<float>(VeruTabLayout::plateRadius);
    graphene_rect_t plate = plateRect();
    switch (this->plate()) {
        case VeruTabLayout::Plate::selection: {
            if (gliding_) {
                // The gliding rectangle may lie outside this tab's own bounds, because it starts
                // over the tab that had the plate before.
                const auto g = glide_.valueAt(Animator::now());
                plate = GRAPHENE_RECT_INIT(static_cast<float>(g[0]), static_cast<float>(g[1]), static_cast<float>(g[2]),
                                           static_cast<float>(g[3]));
            }
            // Painted from back to front: shadow, fill, edge, then the row, and the accent bar
            // last.
            VeruDrawing::outsetShadow(s, plate, r, Rgba::white(0, 0.12), 0, 1, 3);
            VeruDrawing::fill(s, plate, r, Veru::selectionFill.resolve(scheme));
            const Rgba edge[] = {Veru::selectionEdgeTop.resolve(scheme), Veru::selectionEdgeBottom.resolve(scheme)};
            VeruDrawing::strokeInside(s, plate, r, 1, edge, VeruDrawing::Axis::vertical, 1);
            break;
        }
        case VeruTabLayout::Plate::hover: VeruDrawing::fill(s, plate, r, Veru::hoverFill.resolve(scheme)); break;
        case VeruTabLayout::Plate::none: break;
    }
    snapshot_child(*row_, snapshot);
    if (options_.accent) {
        // Uses plateRect and not the local `plate`, so the bar stays under its tab while the plate
        // glides in. Half its height as radius rounds the ends.
        const auto bar = VeruTabLayout::accentBar(plateRect().size.width, get_height());
        const graphene_rect_t rect = GRAPHENE_RECT_INIT(plateRect().origin.x + static_cast<float>(bar.x), static_cast<float>(bar.y),
                                                        static_cast<float>(bar.width), static_cast<float>(bar.height));
        VeruDrawing::fill(s, rect, static_cast<float>(bar.height / 2), options_.accent->resolve(scheme));
    }
}

}  // namespace quarn
