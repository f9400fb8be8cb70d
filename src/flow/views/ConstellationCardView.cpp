/*
 * Draws one tab of the map, either as a full card with a page picture or as a 30-point row, and
 * keeps its glyphs, close button and accessible texts in step with its data. The setters compare,
 * store, mark the cached picture stale and queue a redraw; draw() then lays down every layer by
 * hand, child widgets included. A full card runs draw() on each snapshot, while a lightweight one
 * goes through paintPicture(), which reruns it only when the picture is stale, missing or painted
 * for another scale. Until the first setState() the form is unknown, so no picture glyph is made.
 */
#include "flow/views/ConstellationCardView.hpp"

#include <giomm/simpleactiongroup.h>

#include "base/Text.hpp"
#include "base/Url.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruWidgets.hpp"
#include "tabs/SafetyRules.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/snapshot.h>
#include <pangomm/layout.h>

#include <cmath>

namespace quarn {

namespace {

constexpr double kTitleBar = 30;
constexpr double kBarGlyph = 14, kRowGlyph = 16, kPictureGlyph = 30;

Rgba tintOf(const ConstellationItem& item) { return item.colorIndex ? Veru::paletteColor(*item.colorIndex) : Veru::cyan; }

// The sub-path starts afresh so that no line runs in from an earlier point. Cairo's y axis points
// down, so the arcs go clockwise from the top right corner, and each arc draws the straight edge
// leading to it.
void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r) {
    cr->begin_new_sub_path();
    cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
    cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
    cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
    cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
}

// The colour's own alpha is kept as a factor: a colour of alpha 0.8 set at 0.5 is painted at 0.4.
void setColor(const Cairo::RefPtr<Cairo::Context>& cr, const Rgba& c, double alpha = 1) {
    cr->set_source_rgba(c.red, c.green, c.blue, c.alpha * alpha);
}

}  // namespace

// The tint must be read from item_, since the parameter has already been moved from. onOpen lives
// only in the "open" action's closure, while onClose is a member because the action and the close
// button share it.
ConstellationCardView::ConstellationCardView(ConstellationItem item, ConstellationMap::CardSize size,
                                             std::function<void()> onOpen, std::function<void()> onClose)
    : Glib::ObjectBase("QuarnConstellationCard"), item_(std::move(item)), size_(size), onClose_(std::move(onClose)) {
    VeruWidgets::unparentChildrenOnDestroy(*this);
    set_name("constellation-card");
    // The shadow, the check badge and the growth on hover all reach outside the card's allocation
    // and would be cut off if overflow were hidden.
    set_overflow(Gtk::Overflow::VISIBLE);
    glyph_ = Gtk::make_managed<VeruSiteGlyph>(nullptr, "", kBarGlyph, DynamicColor::fixed(tintOf(item_)));
    glyph_->set_parent(*this);
    syncGlyphs();
    // GTK offers assistive technologies the actions of a widget's own groups.
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("open", [onOpen = std::move(onOpen)] {
        if (onOpen) onOpen();
    });
    actions->add_action("close-tab", [this] {
        if (onClose_) onClose_();
    });
    insert_action_group("card", actions);
    motion_ = Gtk::EventControllerMotion::create();
    motion_->signal_enter().connect([this](double, double) { setHovering(true); });
    motion_->signal_leave().connect([this] { setHovering(false); });
    add_controller(motion_);
    // The role is set ahead of the first accessible property, because GTK does not let a widget's
    // role change once its accessible context is in use.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_BUTTON, nullptr);
    syncAccessibility();
}

ConstellationCardView::~ConstellationCardView() { VeruWidgets::unparentChildren(GTK_WIDGET(gobj())); }

// No resize is needed: the measured size comes from size_ and the form alone, and a longer title
// is ellipsized.
void ConstellationCardView::setItem(ConstellationItem item) {
    if (item == item_) return;
    item_ = std::move(item);
    pictureStale_ = true;
    syncAccessibility();
    syncGlyphs();
    queue_draw();
}

void ConstellationCardView::setSize(ConstellationMap::CardSize size) {
    if (size == size_) return;
    size_ = size;
    pictureStale_ = true;
    queue_resize();
}

// `was` refers to state_ itself, so every comparison has to be made before state_ is overwritten.
// The first call always runs to the end, even when the card equals the default state.
void ConstellationCardView::setState(const ConstellationController::Card& card) {
    // Pan and zoom frames only move cards: keep the drawing (and GTK's cached
    // render nodes) unless something drawn changed.
    const auto& was = state_;
    // Scale is not among the compared fields: a change of it alone is stored, but asks for no
    // redraw.
    const bool drawnSame = card.lightweight == was.lightweight && card.isCurrent == was.isCurrent &&
                           card.isPicked == was.isPicked && card.isCursor == was.isCursor &&
                           card.isDimmed == was.isDimmed && card.opacity == was.opacity && card.id == was.id;
    const bool formChanged = card.lightweight != was.lightweight;
    const bool currentChanged = card.isCurrent != was.isCurrent || !initialised_;
    // GTK applies the opacity: the picture stays through a fade.
    if (!drawnSame && !(card.opacity != was.opacity && card.lightweight == was.lightweight &&
                        card.isCurrent == was.isCurrent && card.isPicked == was.isPicked &&
                        card.isCursor == was.isCursor && card.isDimmed == was.isDimmed && card.id == was.id))
        pictureStale_ = true;
    // Stored even when nothing drawn changed, so that state() and pictureFactor() see the latest
    // values. It also has to precede the sync calls below, which read the form from state_.
    state_ = card;
    if (drawnSame && initialised_) return;
    const bool firstState = !initialised_;
    initialised_ = true;
    syncCloseButton();
    // Dimming multiplies the card's own opacity: a card half-way through a fade, at 0.5, shows at
    // 0.11 when dimmed.
    set_opacity(card.isDimmed ? 0.22 * card.opacity : card.opacity);
    if (currentChanged)
        gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, card.isCurrent, -1);
    // The two forms differ in height and glyph size, so both the glyphs and the layout follow.
    // initialised_ is already true here, which lets syncGlyphs() make the picture glyph on the
    // first state.
    if (formChanged || firstState) {
        syncGlyphs();
        queue_resize();
    }
    queue_draw();
}

// The picture is not marked stale, as paintPicture() compares the factor it was painted for. A
// full card does not use the scale and needs no redraw.
void ConstellationCardView::setPictureScale(double scale) {
    if (scale == pictureScale_) return;
    pictureScale_ = scale;
    if (state_.lightweight) queue_draw();
}

bool ConstellationCardView::showsCloseButton() const { return hovering_ && !state_.lightweight; }

// Hovering changes the drawing in both forms: draw() enlarges the card, and a full card also
// shortens its title to make room for the close button. A row's picture holds the enlargement, so
// it must be painted again.
void ConstellationCardView::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    pictureStale_ = true;
    syncCloseButton();
    queue_draw();
}

void ConstellationCardView::syncCloseButton() {
    const bool shows = showsCloseButton();
    // Made when first shown: most cards of a large map are never hovered.
    if (shows && !close_) {
        close_ = Gtk::make_managed<Gtk::Button>();
        close_->set_icon_name("window-close-symbolic");
        close_->set_has_frame(false);
        close_->set_name("constellation-card-close");
        VeruWidgets::setTooltip(*close_, "Close Tab");
        // The card's own "close-tab" action stands for it.
        gtk_accessible_update_state(GTK_ACCESSIBLE(close_->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        close_->signal_clicked().connect([this] {
            if (onClose_) onClose_();
        });
        close_->set_parent(*this);
        queue_resize();
    }
    if (close_) close_->set_visible(shows);
}

void ConstellationCardView::syncAccessibility() {
    const std::string value = ConstellationController::accessibleValue(item_);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, item_.title.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, value.c_str(), -1);
}

// Reads the item, the form, the icon and whether there is a thumbnail, so it must run after a
// change to any of them.
void ConstellationCardView::syncGlyphs() {
    const std::string label = siteLabel(item_);
    const DynamicColor tint = DynamicColor::fixed(tintOf(item_));
    glyph_->setFallback(label);
    glyph_->setTint(tint);
    glyph_->setImage(icon_);
    glyph_->setSize(state_.lightweight ? kRowGlyph : kBarGlyph);
    // Made once the card knows its form: most cards of a large map are rows.
    const bool wantsPictureGlyph = initialised_ && !state_.lightweight && !thumbnail_;
    if (wantsPictureGlyph && !pictureGlyph_) {
        pictureGlyph_ = Gtk::make_managed<VeruSiteGlyph>(icon_, label, kPictureGlyph, tint);
        // Filling the picture area, it centres the square itself, off whole points if need be.
        pictureGlyph_->set_halign(Gtk::Align::FILL);
        pictureGlyph_->set_valign(Gtk::Align::FILL);
        // The close button stays the last child whichever of the two is made first. Sibling order
        // matters for picking and focus, not for painting, which draw() orders itself.
        if (close_)
            pictureGlyph_->insert_before(*this, *close_);
        else
            pictureGlyph_->set_parent(*this);
    } else if (pictureGlyph_) {
        pictureGlyph_->setFallback(label);
        pictureGlyph_->setTint(tint);
        pictureGlyph_->setImage(icon_);
    }
    // Once made, the glyph is hidden rather than removed when a thumbnail arrives or the card
    // turns into a row, and comes back if it is wanted again.
    if (pictureGlyph_) pictureGlyph_->set_visible(wantsPictureGlyph);
}

// The title stands in when there is no address, when it does not parse, when its host is empty or
// when the host yields no registrable domain.
std::string ConstellationCardView::siteLabel(const ConstellationItem& item) {
    if (item.url)
        if (const auto parsed = Url::parse(*item.url); parsed && !parsed->host().empty()) {
            std::string domain = registrableDomain(parsed->host());
            if (!domain.empty()) return domain;
        }
    return item.title;
}

int ConstellationCardView::drawnWidth() const { return static_cast<int>(std::lround(size_.width)); }

int ConstellationCardView::drawnHeight() const {
    return state_.lightweight ? static_cast<int>(kTitleBar) : static_cast<int>(std::lround(size_.height));
}

// Minimum and natural are equal, so the card asks for exactly its drawn size; -1 tells GTK there
// is no baseline.
void ConstellationCardView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                          int& naturalBaseline) const {
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? drawnWidth() : drawnHeight();
    minimumBaseline = naturalBaseline = -1;
}

// Both glyphs sit centred in their 30-point strip: a row puts 16 points at y 7, and a full card
// 200 high puts 14 points at y 178, 8 from either edge of its title bar.
void ConstellationCardView::size_allocate_vfunc(int width, int height, int) {
    if (state_.lightweight)
        glyph_->size_allocate({9, (height - 16) / 2, 16, 16}, -1);
    else
        glyph_->size_allocate({8, height - static_cast<int>(kTitleBar) + 8, 14, 14}, -1);
    if (pictureGlyph_ && pictureGlyph_->get_visible())
        pictureGlyph_->size_allocate({0, 0, width, std::max(0, height - static_cast<int>(kTitleBar))}, -1);
    if (!close_ || !close_->get_visible()) return;
    int min = 0, nat = 0, b1 = 0, b2 = 0;
    // GTK expects a widget to be measured before it is allocated. With a minimum of 24 on a card
    // 240 wide, the button lands at x 208, 3 points into the title bar.
    close_->measure(Gtk::Orientation::HORIZONTAL, -1, min, nat, b1, b2);
    const int side = std::max(16, min);
    close_->size_allocate({width - 8 - side, height - static_cast<int>(kTitleBar) + (30 - side) / 2, side, side}, -1);
}

// The 12-point margin leaves room for what is drawn past the card's edges, such as the badge at -6
// and the shadow 5 below. The `true` hands the wrapper the reference GTK returns, so the context
// is released with it.
Cairo::RefPtr<Cairo::Context> ConstellationCardView::cairoNode(GtkSnapshot* snapshot) const {
    const graphene_rect_t area = GRAPHENE_RECT_INIT(-12.0f, -12.0f, static_cast<float>(get_width() + 24),
                                                    static_cast<float>(get_height() + 24));
    return Cairo::make_refptr_for_instance(new Cairo::Context(gtk_snapshot_append_cairo(snapshot, &area), true));
}

// A scale set by setPictureScale() wins over the card's current one. A card resting at 0.4 on a
// display of scale 2 gives 0.8.
double ConstellationCardView::pictureFactor() const {
    return (pictureScale_ > 0 ? pictureScale_ : state_.scale) * get_scale_factor();
}

bool ConstellationCardView::paintPicture() {
    const double factor = pictureFactor();
    // Written as !(factor > 0) so that NaN is refused along with zero and negative factors.
    if (!state_.lightweight || !(factor > 0) || (!pictureStale_ && picture_ && picture_.factor == factor))
        return false;
    pictureStale_ = false;
    // Hundreds of small cards show on a zoomed-out map: each is painted once into
    // a picture of its pixels on screen, which the map then only copies.
    GtkSnapshot* own = gtk_snapshot_new();
    draw(own);
    // This call consumes the snapshot, so only the node is left to release; it is null if nothing
    // was drawn.
    GskRenderNode* node = gtk_snapshot_free_to_node(own);
    picture_ = VeruNodePicture::paint(node, factor, get_scale_factor());
    if (node) gsk_render_node_unref(node);
    return true;
}

// An unmapped or unallocated card has no size to draw at, so it is left for its first snapshot.
bool ConstellationCardView::preparePicture() {
    if (!get_mapped() || get_width() <= 0) return false;
    return paintPicture();
}

void ConstellationCardView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!state_.lightweight || !(pictureFactor() > 0)) {
        // Dropping the picture makes picture() return null, and forces a new one when the card
        // becomes a row again.
        picture_ = {};
        draw(snapshot->gobj());
        return;
    }
    paintPicture();
    picture_.appendTo(snapshot->gobj());
}

// Layers go from back to front: shadow, body and title, page picture, glyphs, border, badge, close
// button. The save and restore must stay paired around them all.
void ConstellationCardView::draw(GtkSnapshot* raw) {
    const double w = get_width(), h = get_height();
    const bool highlighted = state_.isCurrent || state_.isPicked || state_.isCursor;
    const bool compact = state_.lightweight;
    const double radius = compact ? 12 : 14;
    const bool showsThumbnail = !compact && thumbnail_;
    gtk_snapshot_save(raw);
    if (hovering_) {
        const graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(w / 2), static_cast<float>(h / 2));
        const graphene_point_t back = GRAPHENE_POINT_INIT(static_cast<float>(-w / 2), static_cast<float>(-h / 2));
        // Scales about the centre, children included: a card 200 wide then spans -4 to 204.
        gtk_snapshot_translate(raw, &centre);
        gtk_snapshot_scale(raw, 1.04f, 1.04f);
        gtk_snapshot_translate(raw, &back);
    }

    {
        const auto cr = cairoNode(raw);
        roundedRect(cr, 0, compact ? 2 : 5, w, h, radius);
        if (state_.isCurrent && !compact)
            setColor(cr, Veru::violet, 0.5);
        else
            cr->set_source_rgba(0, 0, 0, compact ? 0.35 : 0.45);
        cr->fill();
        roundedRect(cr, 0, 0, w, h, radius);
        // The clip lasts as long as this context, keeping the body, title bar and text inside the
        // rounded corners. The shadow has to be filled before it.
        cr->clip();
        auto layout = create_pango_layout(item_.title);
        layout->set_ellipsize(Pango::EllipsizeMode::END);
        Pango::FontDescription font;
        font.set_size(static_cast<int>((compact ? 11.5 : 11) * PANGO_SCALE));
        font.set_weight(Pango::Weight::MEDIUM);
        layout->set_font_description(font);
        if (compact) {
            cr->set_source_rgb(0.15, 0.15, 0.15);
            cr->paint();
        } else {
            cr->set_source_rgb(0.11, 0.11, 0.11);
            cr->paint();
            cr->rectangle(0, h - kTitleBar, w, kTitleBar);
            cr->set_source_rgb(0.14, 0.14, 0.14);
            cr->fill();
        }
        if (compact) {
            layout->set_width(static_cast<int>((w - 9 - 16 - 6 - 9) * PANGO_SCALE));
            int lw = 0, lh = 0;
            layout->get_pixel_size(lw, lh);
            cr->move_to(9 + 16 + 6, (h - lh) / 2);
        } else {
            // On a card 240 wide the title gets 204 points, or 182 beside the close button. The
            // floor at zero matters because Pango takes a negative width as no limit, which would
            // end the ellipsizing.
            const double trailing = showsCloseButton() ? 8 + 16 + 6 : 8;
            layout->set_width(static_cast<int>(std::max(0.0, w - 8 - 14 - 6 - trailing) * PANGO_SCALE));
            int lw = 0, lh = 0;
            layout->get_pixel_size(lw, lh);
            cr->move_to(8 + 14 + 6, h - kTitleBar + (kTitleBar - lh) / 2);
        }
        cr->set_source_rgba(1, 1, 1, 0.92);
        layout->show_in_cairo_context(cr);
    }

    // The page fills the area above the title bar, top edge kept.
    if (showsThumbnail) {
        const double areaH = h - kTitleBar;
        const double tw = thumbnail_->get_intrinsic_width(), th = thumbnail_->get_intrinsic_height();
        // The larger ratio covers the area: a 1200 x 1000 texture over 240 x 150 takes 0.2,
        // becomes 240 x 200 and loses its bottom 50 points to the clip. An empty texture takes 1
        // to avoid dividing by zero.
        const double fill = tw > 0 && th > 0 ? std::max(w / tw, areaH / th) : 1;
        const double dw = tw * fill, dh = th * fill;
        graphene_rect_t clip = GRAPHENE_RECT_INIT(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(areaH));
        GskRoundedRect rounded;
        const graphene_size_t corner = GRAPHENE_SIZE_INIT(static_cast<float>(radius), static_cast<float>(radius));
        const graphene_size_t square = GRAPHENE_SIZE_INIT(0.0f, 0.0f);
        // The corners run clockwise from the top left, so the bottom two are square where the
        // picture meets the title bar.
        gsk_rounded_rect_init(&rounded, &clip, &corner, &corner, &square, &square);
        gtk_snapshot_push_rounded_clip(raw, &rounded);
        const graphene_rect_t at =
            GRAPHENE_RECT_INIT(static_cast<float>((w - dw) / 2), 0.0f, static_cast<float>(dw), static_cast<float>(dh));
        gtk_snapshot_append_texture(raw, thumbnail_->gobj(), &at);
        gtk_snapshot_pop(raw);
    }
    gtk_widget_snapshot_child(gobj(), GTK_WIDGET(glyph_->gobj()), raw);
    if (pictureGlyph_ && pictureGlyph_->get_visible())
        gtk_widget_snapshot_child(gobj(), GTK_WIDGET(pictureGlyph_->gobj()), raw);

    {
        const auto cr = cairoNode(raw);
        const double line = highlighted ? 2 : 1;
        // A stroke straddles its path, so the path is inset by half the line: a 2-point border on
        // a full card uses radius 13, and its outer edge falls on the card's own.
        roundedRect(cr, line / 2, line / 2, w - line, h - line, radius - line / 2);
        cr->set_line_width(line);
        if (highlighted) {
            auto gradient = Cairo::LinearGradient::create(0, 0, w, 0);
            gradient->add_color_stop_rgb(0, Veru::violet.red, Veru::violet.green, Veru::violet.blue);
            gradient->add_color_stop_rgb(0.5, Veru::blue.red, Veru::blue.green, Veru::blue.blue);
            gradient->add_color_stop_rgb(1, Veru::cyan.red, Veru::cyan.green, Veru::cyan.blue);
            cr->set_source(gradient);
        } else {
            cr->set_source_rgba(1, 1, 1, 0.14);
        }
        cr->stroke();
        if (state_.isPicked) {
            // The check badge overhangs the top-leading corner by 6 points.
            cr->arc(3, 3, 9, 0, 2 * M_PI);
            setColor(cr, Veru::violet, 1);
            cr->fill();
            cr->move_to(-1, 3);
            cr->line_to(2, 6);
            cr->line_to(7, 0);
            cr->set_source_rgb(1, 1, 1);
            cr->set_line_width(2);
            cr->stroke();
        }
    }
    if (close_ && close_->get_visible()) gtk_widget_snapshot_child(gobj(), GTK_WIDGET(close_->gobj()), raw);
    gtk_snapshot_restore(raw);
}

// Textures are compared by pointer, so the same objects passed again cost nothing. The glyphs are
// synced because gaining or losing a thumbnail hides or shows the picture glyph.
void ConstellationCardView::setImages(Glib::RefPtr<Gdk::Texture> thumbnail, Glib::RefPtr<Gdk::Texture> icon) {
    if (thumbnail == thumbnail_ && icon == icon_) return;
    pictureStale_ = true;
    thumbnail_ = std::move(thumbnail);
    icon_ = std::move(icon);
    syncGlyphs();
    queue_draw();
}

}  // namespace quarn
