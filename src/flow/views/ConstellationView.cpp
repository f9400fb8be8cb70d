#include "flow/views/ConstellationView.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/ScrollWheelReader.hpp"
#include "design/components/VeruChip.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruSurface.hpp"
#include "design/components/VeruSearchField.hpp"
#include "design/components/VeruWidgets.hpp"
#include "flow/views/ConstellationCardView.hpp"
#include "flow/views/ConstellationGround.hpp"
#include "flow/views/ConstellationHalos.hpp"
#include "flow/views/ConstellationLinks.hpp"

#include <gdkmm/display.h>
#include <gdkmm/seat.h>
#include <gdkmm/clipboard.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace quarn {

namespace {

Gdk::ModifierType liveModifiers(Gtk::Widget& widget) {
    auto seat = widget.get_display()->get_default_seat();
    if (!seat) return Gdk::ModifierType(0);
    auto keyboard = seat->get_keyboard();
    return keyboard ? keyboard->get_modifier_state() : Gdk::ModifierType(0);
}

std::shared_ptr<cairo_surface_t> mapGround(int width, int height, bool isPrivate, int scale);

}  // namespace

// The plane the chips and cards lie on: map points times the scale, the map's
// middle at its origin. A pan moves the plane alone. Its picture (halos, links,
// chips and cards over the view, and a margin while panning) is painted once and
// kept while the scale, the marks and every child's own drawing stay, so a pan
// frame only shifts it over the ground; the children outside it are not drawn.
// While a zoom runs, the plane is scaled by `stretch` (the shown scale over the
// picture's) and shows the kept picture scaled, where it covers the view; the
// map is laid out and painted afresh once the scale rests.
class ConstellationView::Plane : public Gtk::Widget {
public:
    explicit Plane(ConstellationView& view) : Glib::ObjectBase("QuarnConstellationPlane"), view_(view) {
        VeruWidgets::unparentChildrenOnDestroy(*this);
        set_name("constellation-plane");
    }
    ~Plane() override {
        restCheck_.disconnect();
        release();
        for (auto& [child, node] : keptNodes_) gsk_render_node_unref(node);
        VeruWidgets::unparentChildren(GTK_WIDGET(gobj()));
    }

    // Where the plane's origin sits on the layer, on a device pixel.
    Point origin;
    double stretch = 1;
    size_t paints = 0;

    // Whether the kept picture, painted at the scale the cards are laid out at,
    // scaled to `scale` with the plane's origin at `at`, covers the layer.
    bool covers(double scale, Point at, double laidScale) const {
        const auto* layer = get_parent();
        if (!picture_ || scale_ != laidScale || generation_ != view_.drawGeneration_ ||
            deviceScale_ != get_scale_factor() || !(scale > 0 && scale_ > 0))
            return false;
        const double ratio = scale / scale_;
        const graphene_rect_t seen =
            GRAPHENE_RECT_INIT(static_cast<float>(-at.x / ratio), static_cast<float>(-at.y / ratio),
                               static_cast<float>(layer->get_width() / ratio),
                               static_cast<float>(layer->get_height() / ratio));
        return graphene_rect_contains_rect(&region_, &seen);
    }

protected:
    // Empty space belongs to the layer beneath: only cards are picked here.
    bool contains_vfunc(double, double) const override { return false; }

    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
    }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        auto& v = view_;
        auto& c = v.controller_;
        const auto* layer = get_parent();
        const int width = layer->get_width(), height = layer->get_height();
        if (width <= 0 || height <= 0) return;
        const int deviceScale = get_scale_factor();
        const double scale = c.shownScale();
        if (stretch != 1 && picture_) {
            // A running zoom: the kept picture scaled by the plane, the ground not.
            const graphene_rect_t seen = GRAPHENE_RECT_INIT(
                static_cast<float>(-origin.x / stretch), static_cast<float>(-origin.y / stretch),
                static_cast<float>(width / stretch), static_cast<float>(height / stretch));
            const auto cr = Cairo::make_refptr_for_instance(
                new Cairo::Context(gtk_snapshot_append_cairo(snapshot->gobj(), &seen), true));
            cr->save();
            cr->translate(seen.origin.x, seen.origin.y);
            cr->scale(1 / stretch, 1 / stretch);
            cairo_set_source_surface(cr->cobj(), mapGround(width, height, c.isPrivate(), deviceScale).get(), 0, 0);
            cr->paint();
            cr->restore();
            setPictureSource(cr->cobj());
            cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_BILINEAR);
            cr->paint();
            return;
        }
        const graphene_rect_t seen = GRAPHENE_RECT_INIT(static_cast<float>(-origin.x), static_cast<float>(-origin.y),
                                                        static_cast<float>(width), static_cast<float>(height));
        const bool sameLook = picture_ && scale_ == scale && deviceScale_ == deviceScale &&
                              generation_ == v.drawGeneration_;
        graphene_rect_t region = region_;
        if (!sameLook || !graphene_rect_contains_rect(&region_, &seen)) {
            // A pan past the picture paints a margin around the view, so the next
            // frames of the pan find it painted, and so does a new scale, so that
            // a zoom out from it can show it scaled (not while cards come in: each
            // of those frames paints anew); other changes paint the view only.
            const bool scaled = picture_ && scale_ != scale && !v.buildTick_ && !v.entranceTick_;
            const double margin = sameLook || scaled ? kMargin : 0;
            const double left = std::floor((seen.origin.x - margin) * deviceScale) / deviceScale;
            const double top = std::floor((seen.origin.y - margin) * deviceScale) / deviceScale;
            region = GRAPHENE_RECT_INIT(static_cast<float>(left), static_cast<float>(top),
                                        static_cast<float>(width + 2 * margin + 1),
                                        static_cast<float>(height + 2 * margin + 1));
        }

        // The children over the region, in drawing order, as they draw now.
        std::vector<Gtk::Widget*> drawnBy;
        const auto add = [&](Gtk::Widget& child, const graphene_rect_t& bounds) {
            if (child.get_visible() && graphene_rect_intersection(&bounds, &region, nullptr)) drawnBy.push_back(&child);
        };
        for (size_t i = 0; i < v.chips_.size() && i < v.chipBounds_.size(); ++i)
            if (v.chips_[i]->get_opacity() > 0) add(*v.chips_[i], v.chipBounds_[i]);
        // Equal stacking orders keep item order; the current card, then a dragged one, on top.
        std::vector<size_t> order;
        for (size_t i = 0; i < v.cards_.size() && i < v.cardBounds_.size(); ++i) order.push_back(i);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return v.cards_[a]->state().zIndex < v.cards_[b]->state().zIndex;
        });
        for (size_t i : order) add(*v.cards_[i], v.cardBounds_[i]);
        // A pan frame keeps the nodes of the children the view did not place since
        // the last frame; any change GTK draws alone (a hover under the moving map)
        // shows once the pan rests, when every child is taken afresh.
        const bool panning = sameLook && !v.laidOutAll_ && !c.dragging() &&
                             (origin.x != shownOrigin_.x || origin.y != shownOrigin_.y);
        std::vector<GskRenderNode*> nodes = takeNodes(drawnBy, panning);
        v.laidOutAll_ = false;
        v.placed_.clear();
        shownOrigin_ = origin;
        if (panning && !restCheck_.connected())
            restCheck_ = Glib::signal_idle().connect([this] {
                queue_draw();
                return false;
            });
        std::vector<Drawn> drawn;
        drawn.reserve(nodes.size());
        for (GskRenderNode* node : nodes) drawn.push_back(Drawn::of(node));

        const bool sameRegion = sameLook && graphene_rect_equal(&region, &region_);
        if (!sameRegion || drawn != drawn_) {
            if (sameRegion && repaintChanged(deviceScale, drawn, nodes, drawnBy))
                ++paints;
            else
                paint(region, deviceScale, nodes, drawnBy);
            release();
            drawn_ = std::move(drawn);
            for (auto& each : drawn_) gsk_render_node_ref(each.node);  // kept, so no other node takes its address
            region_ = region;
            scale_ = scale;
            deviceScale_ = deviceScale;
            generation_ = v.drawGeneration_;
        }
        for (auto& [child, node] : keptNodes_) gsk_render_node_unref(node);
        keptNodes_.clear();
        for (size_t i = 0; i < nodes.size(); ++i) keptNodes_.emplace(drawnBy[i], nodes[i]);  // their references

        const auto cr = Cairo::make_refptr_for_instance(
            new Cairo::Context(gtk_snapshot_append_cairo(snapshot->gobj(), &seen), true));
        const auto ground = mapGround(width, height, c.isPrivate(), deviceScale);
        cairo_set_source_surface(cr->cobj(), ground.get(), seen.origin.x, seen.origin.y);
        cr->paint();
        setPictureSource(cr->cobj());
        cr->paint();
    }

private:
    static constexpr double kMargin = 240;
    // Past this many changed children (or half the picture's area) a change is painted whole.
    static constexpr size_t kMostRepaintedChildren = 512;

    // The picture as the source of a frame's node, through a surface of its own over
    // the same pixels, which keeps the picture, and which the node's drawing
    // keeps. Cairo's recording holds a copy-on-write snapshot of what is painted
    // into it: of the picture itself, the next change of it would copy every
    // pixel first, and so would letting go of that surface while the node lives.
    void setPictureSource(cairo_t* cr) const {
        static cairo_user_data_key_t keeps;
        cairo_surface_flush(picture_.get());
        cairo_surface_t* shown = cairo_image_surface_create_for_data(
            cairo_image_surface_get_data(picture_.get()), CAIRO_FORMAT_ARGB32,
            cairo_image_surface_get_width(picture_.get()), cairo_image_surface_get_height(picture_.get()),
            cairo_image_surface_get_stride(picture_.get()));
        cairo_surface_set_device_scale(shown, deviceScale_, deviceScale_);
        cairo_surface_set_user_data(shown, &keeps, cairo_surface_reference(picture_.get()),
                                    reinterpret_cast<cairo_destroy_func_t>(cairo_surface_destroy));
        cairo_set_source_surface(cr, shown, region_.origin.x, region_.origin.y);
        if (cairo_surface_set_user_data(cairo_get_target(cr), &keeps, shown,
                                        reinterpret_cast<cairo_destroy_func_t>(cairo_surface_destroy)) !=
            CAIRO_STATUS_SUCCESS)
            cairo_surface_destroy(shown);
    }

    // Each child's node as placed on the plane, in the given order (a child that
    // draws nothing dropped from `children`); with `keep`, the node it drew last
    // for each child the view has not placed since.
    std::vector<GskRenderNode*> takeNodes(std::vector<Gtk::Widget*>& children, bool keep) {
        if (!keep) return snapshotChildren(children);
        std::vector<Gtk::Widget*> fresh;
        for (auto* child : children)
            if (view_.placed_.contains(child) || !keptNodes_.contains(child)) fresh.push_back(child);
        std::vector<GskRenderNode*> freshNodes = snapshotChildren(fresh);
        std::unordered_map<Gtk::Widget*, GskRenderNode*> taken;
        for (size_t i = 0; i < fresh.size(); ++i) taken.emplace(fresh[i], freshNodes[i]);
        std::vector<GskRenderNode*> nodes;
        std::vector<Gtk::Widget*> drawing;
        nodes.reserve(children.size());
        drawing.reserve(children.size());
        for (auto* child : children) {
            GskRenderNode* node = nullptr;
            if (const auto found = taken.find(child); found != taken.end())
                node = found->second;
            else if (!view_.placed_.contains(child))
                if (const auto kept = keptNodes_.find(child); kept != keptNodes_.end())
                    node = gsk_render_node_ref(kept->second);
            if (!node) continue;
            nodes.push_back(node);
            drawing.push_back(child);
        }
        children = std::move(drawing);
        return nodes;
    }

    // Each child's node as placed on the plane, in the given order; a child that
    // draws nothing is dropped from `children`. All are taken in one snapshot
    // (one per child costs as much again at a thousand children) unless some
    // child drew nothing or more than one node, when they are taken one by one.
    std::vector<GskRenderNode*> snapshotChildren(std::vector<Gtk::Widget*>& children) {
        std::vector<GskRenderNode*> nodes;
        if (children.empty()) return nodes;
        GtkSnapshot* all = gtk_snapshot_new();
        for (auto* child : children) gtk_widget_snapshot_child(gobj(), child->gobj(), all);
        if (GskRenderNode* taken = gtk_snapshot_free_to_node(all)) {
            if (children.size() == 1) {
                nodes.push_back(taken);
                return nodes;
            }
            if (gsk_render_node_get_node_type(taken) == GSK_CONTAINER_NODE &&
                gsk_container_node_get_n_children(taken) == children.size()) {
                nodes.reserve(children.size());
                for (guint i = 0; i < children.size(); ++i)
                    nodes.push_back(gsk_render_node_ref(gsk_container_node_get_child(taken, i)));
                gsk_render_node_unref(taken);
                return nodes;
            }
            gsk_render_node_unref(taken);
        }
        std::vector<Gtk::Widget*> drawing;
        for (auto* child : children) {
            GtkSnapshot* own = gtk_snapshot_new();
            gtk_widget_snapshot_child(gobj(), child->gobj(), own);
            if (GskRenderNode* node = gtk_snapshot_free_to_node(own)) {
                nodes.push_back(node);
                drawing.push_back(child);
            }
        }
        children = std::move(drawing);
        return nodes;
    }

    // A child's drawing: its own render node (GTK keeps it while the child draws
    // the same) and where it was placed.
    struct Drawn {
        GskRenderNode* node = nullptr;
        graphene_matrix_t at;
        graphene_rect_t bounds;  // on the plane

        static Drawn of(GskRenderNode* placed) {
            Drawn d;
            graphene_matrix_init_identity(&d.at);
            gsk_render_node_get_bounds(placed, &d.bounds);
            d.node = placed;
            if (gsk_render_node_get_node_type(placed) == GSK_TRANSFORM_NODE) {
                d.node = gsk_transform_node_get_child(placed);
                gsk_transform_to_matrix(gsk_transform_node_get_transform(placed), &d.at);
            }
            return d;
        }
        bool operator==(const Drawn& other) const {
            return node == other.node && graphene_matrix_equal(&at, &other.at);
        }
        bool operator!=(const Drawn& other) const { return !(*this == other); }
    };

    void release() {
        for (auto& each : drawn_) gsk_render_node_unref(each.node);
        drawn_.clear();
    }

    void paint(const graphene_rect_t& region, int deviceScale, const std::vector<GskRenderNode*>& nodes,
               const std::vector<Gtk::Widget*>& drawnBy) {
        auto& c = view_.controller_;
        const int pixelsWide = static_cast<int>(std::lround(region.size.width * deviceScale));
        const int pixelsHigh = static_cast<int>(std::lround(region.size.height * deviceScale));
        const auto fits = [&](const std::shared_ptr<cairo_surface_t>& image) {
            return image && cairo_image_surface_get_width(image.get()) == pixelsWide &&
                   cairo_image_surface_get_height(image.get()) == pixelsHigh;
        };
        const auto copy = [&](cairo_surface_t* from, cairo_surface_t* to) {
            cairo_surface_flush(from);
            cairo_surface_flush(to);
            std::memcpy(cairo_image_surface_get_data(to), cairo_image_surface_get_data(from),
                        static_cast<size_t>(cairo_image_surface_get_stride(to)) * pixelsHigh);
            cairo_surface_mark_dirty(to);
        };
        const bool freshPicture = !fits(picture_);
        if (freshPicture)
            picture_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelsWide, pixelsHigh),
                           cairo_surface_destroy);
        cairo_surface_set_device_scale(picture_.get(), deviceScale, deviceScale);
        // Halos and links change with the scale, the region and the marks only: a
        // change of the cards alone (their entrance, new ones, a hover) copies them.
        const bool sameBackdrop = fits(backdrop_) && backdropScale_ == c.shownScale() &&
                                  backdropDeviceScale_ == deviceScale && backdropGeneration_ == view_.drawGeneration_ &&
                                  graphene_rect_equal(&backdropRegion_, &region);
        if (sameBackdrop) {
            copy(backdrop_.get(), picture_.get());
        } else {
            if (!freshPicture) {  // a new image starts clear
                cairo_surface_flush(picture_.get());
                std::memset(cairo_image_surface_get_data(picture_.get()), 0,
                            static_cast<size_t>(cairo_image_surface_get_stride(picture_.get())) * pixelsHigh);
                cairo_surface_mark_dirty(picture_.get());
            }
            if (!shiftBackdrop(region, deviceScale)) paintBackdrop(picture_.get(), region);
            if (!fits(backdrop_))
                backdrop_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelsWide, pixelsHigh),
                                cairo_surface_destroy);
            copy(picture_.get(), backdrop_.get());
            backdropScale_ = c.shownScale();
            backdropDeviceScale_ = deviceScale;
            backdropGeneration_ = view_.drawGeneration_;
            backdropRegion_ = region;
        }
        paintCards(region, deviceScale, nodes, drawnBy);
        ++paints;
    }

    // A pan past the picture: the halos and links the last backdrop holds are
    // moved to their places in the (clear) picture of `region`, and only the part
    // it did not hold is painted. False when it holds nothing of use.
    bool shiftBackdrop(const graphene_rect_t& region, int deviceScale) {
        auto& c = view_.controller_;
        if (!backdrop_ || backdropScale_ != c.shownScale() || backdropDeviceScale_ != deviceScale ||
            backdropGeneration_ != view_.drawGeneration_)
            return false;
        // Where the backdrop lies on the picture, in whole pixels (both regions start on one).
        const double left = (backdropRegion_.origin.x - region.origin.x) * deviceScale;
        const double top = (backdropRegion_.origin.y - region.origin.y) * deviceScale;
        if (std::abs(left - std::round(left)) > 1e-3 || std::abs(top - std::round(top)) > 1e-3) return false;
        const int ox = static_cast<int>(std::lround(left)), oy = static_cast<int>(std::lround(top));
        const int width = cairo_image_surface_get_width(picture_.get());
        const int height = cairo_image_surface_get_height(picture_.get());
        const int x0 = std::max(0, ox), x1 = std::min(width, ox + cairo_image_surface_get_width(backdrop_.get()));
        const int y0 = std::max(0, oy), y1 = std::min(height, oy + cairo_image_surface_get_height(backdrop_.get()));
        // Moving less than a quarter of it costs more than it saves.
        if (x0 >= x1 || y0 >= y1 || static_cast<double>(x1 - x0) * (y1 - y0) < 0.25 * width * height) return false;
        cairo_surface_flush(backdrop_.get());
        cairo_surface_flush(picture_.get());
        auto* to = cairo_image_surface_get_data(picture_.get());
        const auto* from = cairo_image_surface_get_data(backdrop_.get());
        const int toStride = cairo_image_surface_get_stride(picture_.get());
        const int fromStride = cairo_image_surface_get_stride(backdrop_.get());
        for (int y = y0; y < y1; ++y)
            std::memcpy(to + static_cast<ptrdiff_t>(y) * toStride + x0 * 4,
                        from + static_cast<ptrdiff_t>(y - oy) * fromStride + (x0 - ox) * 4,
                        static_cast<size_t>(x1 - x0) * 4);
        cairo_surface_mark_dirty(picture_.get());
        // The bands above and below what was held, and either side of it.
        const int bands[4][4] = {{0, 0, width, y0}, {0, y1, width, height}, {0, y0, x0, y1}, {x1, y0, width, y1}};
        for (const auto& band : bands) {
            const int bx0 = band[0], by0 = band[1], bx1 = band[2], by1 = band[3];
            if (bx0 >= bx1 || by0 >= by1) continue;
            const std::shared_ptr<cairo_surface_t> part(
                cairo_image_surface_create_for_data(to + static_cast<ptrdiff_t>(by0) * toStride + bx0 * 4,
                                                    CAIRO_FORMAT_ARGB32, bx1 - bx0, by1 - by0, toStride),
                cairo_surface_destroy);
            cairo_surface_set_device_scale(part.get(), deviceScale, deviceScale);
            const graphene_rect_t area = GRAPHENE_RECT_INIT(
                static_cast<float>(region.origin.x + static_cast<double>(bx0) / deviceScale),
                static_cast<float>(region.origin.y + static_cast<double>(by0) / deviceScale),
                static_cast<float>(static_cast<double>(bx1 - bx0) / deviceScale),
                static_cast<float>(static_cast<double>(by1 - by0) / deviceScale));
            paintBackdrop(part.get(), area);
            cairo_surface_flush(part.get());
        }
        cairo_surface_mark_dirty(picture_.get());
        return true;
    }

    // Halos and links over `image`, which shows `region` of the plane.
    void paintBackdrop(cairo_surface_t* image, const graphene_rect_t& region) {
        auto& c = view_.controller_;
        // Halos, straight onto the picture's own pixels.
        const auto& map = c.map();
        const double s = c.shownScale();
        const Point middle = c.screenPoint({map.bounds.x + map.bounds.width / 2, map.bounds.y + map.bounds.height / 2});
        const auto onPlane = [&](Point mapPoint) {
            const Point p = c.screenPoint(mapPoint);
            return Point{p.x - middle.x, p.y - middle.y};
        };
        std::vector<ConstellationHalos::Halo> halos;
        for (const auto& cluster : map.clusters)
            if (cluster.kind != ConstellationMap::ClusterKind::loose) {
                const Point at = onPlane(cluster.center);
                halos.push_back({{at.x - region.origin.x, at.y - region.origin.y},
                                 cluster.radius * s,
                                 Veru::paletteColor(cluster.colorIndex)});
            }
        ConstellationHalos::paint(image, halos);

        // Links clear of the picture are left out.
        std::vector<ConstellationLinks::Line> lines;
        for (const auto& link : map.links) {
            const auto from = map.positions.find(link.from), to = map.positions.find(link.to);
            if (from == map.positions.end() || to == map.positions.end()) continue;
            const Point a = onPlane(from->second), b = onPlane(to->second);
            if (std::max(a.x, b.x) < region.origin.x - 2 || std::min(a.x, b.x) > region.origin.x + region.size.width + 2 ||
                std::max(a.y, b.y) < region.origin.y - 2 || std::min(a.y, b.y) > region.origin.y + region.size.height + 2)
                continue;
            const bool lit = c.isLit(link);
            const Point start{a.x - region.origin.x, a.y - region.origin.y}, end{b.x - region.origin.x, b.y - region.origin.y};
            if (link.kind == ConstellationMap::LinkKind::parent)
                lines.push_back({start, end, Veru::cyan.opacity(lit ? 0.55 : 0.12), 1.4, true});
            else
                lines.push_back({start, end, Rgba{1, 1, 1, lit ? 0.2 : 0.05}, 1, false});
        }
        ConstellationLinks::paint(image, lines);
    }

    void paintCards(const graphene_rect_t& region, int deviceScale, const std::vector<GskRenderNode*>& nodes,
                    const std::vector<Gtk::Widget*>& drawnBy) {
        const auto cards = Cairo::make_refptr_for_instance(new Cairo::Context(cairo_create(picture_.get()), true));
        cards->translate(-region.origin.x, -region.origin.y);
        for (size_t i = 0; i < nodes.size(); ++i) drawChild(cards->cobj(), deviceScale, nodes[i], drawnBy[i]);
        cairo_surface_flush(picture_.get());
    }

    void drawChild(cairo_t* cr, int deviceScale, GskRenderNode* placed, Gtk::Widget* by) {
        // A card that draws as a picture is copied from it straight away.
        const auto* card = dynamic_cast<const ConstellationCardView*>(by);
        const VeruNodePicture* picture = card ? card->picture() : nullptr;
        const Drawn drawn = Drawn::of(placed);
        const bool plain = gsk_render_node_get_node_type(drawn.node) == GSK_TEXTURE_NODE;
        const bool faded = gsk_render_node_get_node_type(drawn.node) == GSK_OPACITY_NODE &&
                           gsk_render_node_get_node_type(gsk_opacity_node_get_child(drawn.node)) == GSK_TEXTURE_NODE;
        if (!picture || !(plain || faded) || !graphene_matrix_is_2d(&drawn.at)) {
            gsk_render_node_draw(placed, cr);
            return;
        }
        double xx = 0, yx = 0, xy = 0, yy = 0, x0 = 0, y0 = 0;
        graphene_matrix_to_2d(&drawn.at, &xx, &yx, &xy, &yy, &x0, &y0);
        const double opacity = faded ? gsk_opacity_node_get_opacity(drawn.node) : 1;
        if (std::abs(picture->factor - graphene_matrix_get_x_scale(&drawn.at) * deviceScale) > 1e-6) {
            // A card growing in: its picture scaled, as its texture node would
            // draw it but without copying the texture's pixels out first, and
            // sampled plainly for the few frames it grows.
            cairo_save(cr);
            cairo_matrix_t at;
            cairo_matrix_init(&at, xx, yx, xy, yy, x0, y0);
            cairo_transform(cr, &at);
            const auto& area = picture->area;
            cairo_rectangle(cr, area.origin.x, area.origin.y, area.size.width, area.size.height);
            cairo_clip(cr);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(picture->image.get());
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
            cairo_matrix_t toImage;
            cairo_matrix_init_scale(&toImage, picture->factor / deviceScale, picture->factor / deviceScale);
            cairo_matrix_translate(&toImage, -area.origin.x, -area.origin.y);
            cairo_pattern_set_matrix(pattern, &toImage);
            cairo_set_source(cr, pattern);
            cairo_paint_with_alpha(cr, opacity);
            cairo_pattern_destroy(pattern);
            cairo_restore(cr);
            return;
        }
        cairo_set_source_surface(cr, picture->image.get(), x0 + picture->area.origin.x * xx,
                                 y0 + picture->area.origin.y * yy);
        if (faded)
            cairo_paint_with_alpha(cr, gsk_opacity_node_get_opacity(drawn.node));
        else
            cairo_paint(cr);
    }

    // Cards coming in as the map fills, or a hovered one, change a few places of
    // the kept picture: only those are painted again, the halos and links there
    // from the backdrop, then every child over them in drawing order. False when
    // so much changed that painting it all is cheaper.
    bool repaintChanged(int deviceScale, const std::vector<Drawn>& drawn, const std::vector<GskRenderNode*>& nodes,
                        const std::vector<Gtk::Widget*>& drawnBy) {
        if (!picture_ || !backdrop_ || !graphene_rect_equal(&backdropRegion_, &region_) ||
            backdropDeviceScale_ != deviceScale || backdropScale_ != scale_ || backdropGeneration_ != generation_ ||
            cairo_image_surface_get_stride(backdrop_.get()) != cairo_image_surface_get_stride(picture_.get()))
            return false;
        std::unordered_multimap<GskRenderNode*, const Drawn*> was, now;
        for (const auto& each : drawn_) was.emplace(each.node, &each);
        for (const auto& each : drawn) now.emplace(each.node, &each);
        const auto within = [](const std::unordered_multimap<GskRenderNode*, const Drawn*>& in, const Drawn& d) {
            const auto [from, to] = in.equal_range(d.node);
            return std::any_of(from, to, [&](const auto& entry) { return *entry.second == d; });
        };
        std::vector<graphene_rect_t> dirty;
        double area = 0;
        const auto touch = [&](const Drawn& d) {
            dirty.push_back(d.bounds);
            area += static_cast<double>(d.bounds.size.width) * d.bounds.size.height;
        };
        for (const auto& each : drawn)
            if (!within(was, each)) touch(each);
        for (const auto& each : drawn_)
            if (!within(now, each)) touch(each);
        if (dirty.size() > kMostRepaintedChildren || area > region_.size.width * region_.size.height / 2) return false;

        // Every changed place, out to whole device pixels of the picture (one more
        // for a resampled edge), as one region: a child over several of them (cards
        // crowd while they grow in) is drawn once.
        const int pixelsWide = cairo_image_surface_get_width(picture_.get());
        const int pixelsHigh = cairo_image_surface_get_height(picture_.get());
        const auto toPixels = [&](const graphene_rect_t& rect) {
            const int left = static_cast<int>(std::floor((rect.origin.x - region_.origin.x) * deviceScale)) - 1;
            const int top = static_cast<int>(std::floor((rect.origin.y - region_.origin.y) * deviceScale)) - 1;
            const int right =
                static_cast<int>(std::ceil((rect.origin.x + rect.size.width - region_.origin.x) * deviceScale)) + 1;
            const int bottom =
                static_cast<int>(std::ceil((rect.origin.y + rect.size.height - region_.origin.y) * deviceScale)) + 1;
            return cairo_rectangle_int_t{left, top, right - left, bottom - top};
        };
        const std::unique_ptr<cairo_region_t, decltype(&cairo_region_destroy)> changed(cairo_region_create(),
                                                                                         cairo_region_destroy);
        for (const auto& rect : dirty) {
            const auto pixels = toPixels(rect);
            cairo_region_union_rectangle(changed.get(), &pixels);
        }
        const cairo_rectangle_int_t whole{0, 0, pixelsWide, pixelsHigh};
        cairo_region_intersect_rectangle(changed.get(), &whole);

        // The halos and links there copied back from the backdrop, row by row.
        cairo_surface_flush(picture_.get());
        cairo_surface_flush(backdrop_.get());
        auto* to = cairo_image_surface_get_data(picture_.get());
        const auto* from = cairo_image_surface_get_data(backdrop_.get());
        const int stride = cairo_image_surface_get_stride(picture_.get());
        const auto cr = Cairo::make_refptr_for_instance(new Cairo::Context(cairo_create(picture_.get()), true));
        for (int k = 0; k < cairo_region_num_rectangles(changed.get()); ++k) {
            cairo_rectangle_int_t box;
            cairo_region_get_rectangle(changed.get(), k, &box);
            for (int y = box.y; y < box.y + box.height; ++y)
                std::memcpy(to + static_cast<ptrdiff_t>(y) * stride + box.x * 4,
                            from + static_cast<ptrdiff_t>(y) * stride + box.x * 4, static_cast<size_t>(box.width) * 4);
            cr->rectangle(static_cast<double>(box.x) / deviceScale, static_cast<double>(box.y) / deviceScale,
                          static_cast<double>(box.width) / deviceScale, static_cast<double>(box.height) / deviceScale);
        }
        cairo_surface_mark_dirty(picture_.get());
        cr->clip();
        cr->translate(-region_.origin.x, -region_.origin.y);
        for (size_t i = 0; i < nodes.size(); ++i) {
            const auto pixels = toPixels(drawn[i].bounds);
            if (cairo_region_contains_rectangle(changed.get(), &pixels) != CAIRO_REGION_OVERLAP_OUT)
                drawChild(cr->cobj(), deviceScale, nodes[i], drawnBy[i]);
        }
        cairo_surface_flush(picture_.get());
        return true;
    }

    ConstellationView& view_;
    std::shared_ptr<cairo_surface_t> picture_;
    graphene_rect_t region_ = GRAPHENE_RECT_INIT(0.0f, 0.0f, 0.0f, 0.0f);
    double scale_ = 0;
    int deviceScale_ = 0;
    uint64_t generation_ = 0;
    std::vector<Drawn> drawn_;
    // Each child's node as placed, from the last frame; where the plane's origin was.
    std::unordered_map<Gtk::Widget*, GskRenderNode*> keptNodes_;
    Point shownOrigin_;
    // A frame after a pan frame, to take every child afresh once it rests.
    sigc::connection restCheck_;
    // The picture's halos and links alone, and what they were painted for.
    std::shared_ptr<cairo_surface_t> backdrop_;
    graphene_rect_t backdropRegion_ = GRAPHENE_RECT_INIT(0.0f, 0.0f, 0.0f, 0.0f);
    double backdropScale_ = 0;
    int backdropDeviceScale_ = 0;
    uint64_t backdropGeneration_ = 0;
};

// The canvas: the ground, and the plane of halos, links, chips and cards over it,
// placed by the controller's transform.
class ConstellationView::MapLayer : public Gtk::Widget {
public:
    explicit MapLayer(ConstellationView& view) : Glib::ObjectBase("QuarnConstellationMap"), view_(view) {
        VeruWidgets::unparentChildrenOnDestroy(*this);
        set_name("constellation-map");
        set_overflow(Gtk::Overflow::HIDDEN);
    }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
    }

    void size_allocate_vfunc(int width, int height, int) override {
        auto& v = view_;
        auto& c = v.controller_;
        prepared_ = 0;
        c.setCanvasSize({static_cast<double>(width), static_cast<double>(height)});
        // Halos and links show from the first frame, before the cards come in: at the fitted scale.
        if (width > 0 && height > 0) c.fitOnce();
        const auto& bounds = c.map().bounds;
        const Point middle = c.screenPoint({bounds.x + bounds.width / 2, bounds.y + bounds.height / 2});
        const int deviceScale = get_scale_factor();
        const Point origin{std::round(middle.x * deviceScale) / deviceScale,
                           std::round(middle.y * deviceScale) / deviceScale};
        // Chips and cards keep their places on the plane through a pan, and
        // through a running zoom that the kept picture covers, scaled with it.
        double stretch = 1;
        if (v.relayout_ || (c.shownScale() != laidScale_ && !v.plane_->covers(c.shownScale(), origin, laidScale_))) {
            v.relayout_ = false;
            laidScale_ = c.shownScale();
            layOut(middle);
            v.unplaced_.clear();
            v.zoomRest_.disconnect();
        } else if (c.shownScale() == laidScale_ && (!v.unplaced_.empty() || !v.entering_.empty()) &&
                   v.cardBounds_.size() == v.cards_.size()) {
            // Cards made since the last layout, and those still coming in; the
            // others keep their places.
            std::vector<size_t> items = std::move(v.unplaced_);
            items.insert(items.end(), v.entering_.begin(), v.entering_.end());
            std::sort(items.begin(), items.end());
            items.erase(std::unique(items.begin(), items.end()), items.end());
            v.unplaced_.clear();
            v.entering_.clear();
            const int deviceScale = get_scale_factor();
            for (size_t item : items) {
                const auto at = std::lower_bound(v.cardIndex_.begin(), v.cardIndex_.end(), item);
                if (at != v.cardIndex_.end() && *at == item)
                    placeCard(static_cast<size_t>(at - v.cardIndex_.begin()), middle, deviceScale);
            }
        } else if (c.shownScale() != laidScale_) {
            stretch = c.shownScale() / laidScale_;
            // Laid out and painted afresh when no zoom step came for a while.
            v.zoomRest_.disconnect();
            v.zoomRest_ = Glib::signal_timeout().connect(
                [&v] {
                    v.relayout_ = true;
                    v.layer_->queue_allocate();
                    v.plane_->queue_draw();
                    return false;
                },
                kZoomRestMs);
        }
        if (stretch != v.plane_->stretch) v.plane_->queue_draw();
        v.plane_->origin = origin;
        v.plane_->stretch = stretch;
        const graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(origin.x), static_cast<float>(origin.y));
        GskTransform* transform = gsk_transform_translate(nullptr, &at);
        if (stretch != 1)
            transform = gsk_transform_scale(transform, static_cast<float>(stretch), static_cast<float>(stretch));
        gtk_widget_allocate(v.plane_->gobj(), 0, 0, -1, transform);
        // Cards far from the view are made between frames, a few a frame.
        if (!v.waiting_.empty() && c.appeared() && !v.buildIdle_.connected())
            v.buildIdle_ = Glib::signal_idle().connect(sigc::mem_fun(v, &ConstellationView::makeFarCards));
    }

public:
    // The view's tick callbacks run on this layer and go with it; the layer is
    // unparented, and gone, before the view's own destructor runs.
    ~MapLayer() override {
        view_.buildTick_ = 0;
        view_.entranceTick_ = 0;
        view_.motionTick_ = 0;
        view_.zoomRest_.disconnect();
        view_.buildIdle_.disconnect();
        VeruWidgets::unparentChildren(GTK_WIDGET(gobj()));
    }

private:
    // Chips and cards on the plane, `middle` being the plane's origin on the layer.
    void layOut(Point middle) {
        auto& v = view_;
        v.laidOutAll_ = true;
        auto& c = v.controller_;
        const auto chips = c.chips();
        v.chipBounds_.assign(v.chips_.size(), GRAPHENE_RECT_INIT(0.0f, 0.0f, 0.0f, 0.0f));
        for (size_t i = 0; i < chips.size() && i < v.chips_.size(); ++i) {
            auto* chip = v.chips_[i];
            int min = 0, nat = 0, b1 = 0, b2 = 0, hmin = 0, hnat = 0;
            chip->measure(Gtk::Orientation::HORIZONTAL, -1, min, nat, b1, b2);
            chip->measure(Gtk::Orientation::VERTICAL, nat, hmin, hnat, b1, b2);
            chip->set_opacity(chips[i].opacity);
            const graphene_point_t at =
                GRAPHENE_POINT_INIT(static_cast<float>(chips[i].center.x - middle.x - nat / 2.0),
                                    static_cast<float>(chips[i].center.y - middle.y - hnat / 2.0));
            gtk_widget_allocate(chip->gobj(), nat, hnat, -1, gsk_transform_translate(nullptr, &at));
            v.chipBounds_[i] = GRAPHENE_RECT_INIT(at.x, at.y, static_cast<float>(nat), static_cast<float>(hnat));
        }
        v.cardBounds_.assign(v.cards_.size(), GRAPHENE_RECT_INIT(0.0f, 0.0f, 0.0f, 0.0f));
        v.entering_.clear();
        const int deviceScale = get_scale_factor();
        for (size_t i = 0; i < v.cards_.size(); ++i) placeCard(i, middle, deviceScale);
    }

    // The i-th card widget on the plane.
    void placeCard(size_t i, Point middle, int deviceScale) {
        auto& v = view_;
        auto& c = v.controller_;
        auto* card = v.cards_[i];
        const auto state = c.card(v.cardIndex_[i]);
        card->set_visible(state.has_value());
        if (!state) return;
        // Before and during the entrance a card grows from 0.3 and fades in.
        auto shown = *state;
        bool waitsToEnter = false;
        if (c.appeared()) {
            bool entering = false;
            const double p = v.entranceProgress(state->id, &entering);
            waitsToEnter = entering && p <= 0;
            shown.scale = state->scale * (0.3 + 0.7 * p);
            shown.opacity = p;
            if (entering) v.entering_.push_back(v.cardIndex_[i]);
        }
        card->setPictureScale(state->scale);
        card->setState(shown);
        // Asked on every layout; the picture never for a lightweight map.
        card->setImages(state->wantsThumbnail && v.thumbnail_ ? v.thumbnail_(state->id) : nullptr,
                        v.icon_ ? v.icon_(state->id) : nullptr);
        const int w = card->drawnWidth(), h = card->drawnHeight();
        const graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(state->center.x - middle.x),
                                                            static_cast<float>(state->center.y - middle.y));
        const double scale = card->state().scale;
        // On a device pixel, so that a card's picture is copied, not resampled.
        const graphene_point_t corner =
            GRAPHENE_POINT_INIT(static_cast<float>(std::round((centre.x - w / 2.0 * scale) * deviceScale) / deviceScale),
                                static_cast<float>(std::round((centre.y - h / 2.0 * scale) * deviceScale) / deviceScale));
        GskTransform* transform = gsk_transform_translate(nullptr, &corner);
        transform = gsk_transform_scale(transform, static_cast<float>(scale), static_cast<float>(scale));
        gtk_widget_allocate(card->gobj(), w, h, -1, transform);
        v.placed_.insert(card);
        // What the card may draw: its box grown by a hover, and the shadow and
        // badge around it.
        const double reachX = (w * 0.52 + 14) * scale, reachY = (h * 0.52 + 14) * scale;
        v.cardBounds_[i] = GRAPHENE_RECT_INIT(static_cast<float>(centre.x - reachX),
                                              static_cast<float>(centre.y - reachY),
                                              static_cast<float>(2 * reachX), static_cast<float>(2 * reachY));
        // Cards whose entrance starts later draw nothing until then, and most of
        // them start together: their pictures are painted a few a frame ahead.
        if (waitsToEnter && prepared_ < kPicturesPreparedPerLayout && card->preparePicture()) ++prepared_;
    }

    // How long a zoom's scale stays before the map is painted for it.
    static constexpr unsigned kZoomRestMs = 150;
    static constexpr size_t kPicturesPreparedPerLayout = 8;
    size_t prepared_ = 0;  // pictures painted ahead in this layout

    ConstellationView& view_;
    double laidScale_ = 0;
};

namespace {

// The ground, of the layer's size. It changes only with the size, so the last
// one painted is kept for every map, and every opening, of that size.
std::shared_ptr<cairo_surface_t> mapGround(int width, int height, bool isPrivate, int scale) {
    struct Kept {
        int width = 0, height = 0, scale = 0;
        bool isPrivate = false;
        std::shared_ptr<cairo_surface_t> image;
    };
    static Kept kept;
    if (!kept.image || kept.width != width || kept.height != height || kept.isPrivate != isPrivate ||
        kept.scale != scale)
        kept = {width, height, scale, isPrivate, ConstellationGround::paint(width, height, scale, isPrivate)};
    return kept.image;
}

}  // namespace

ConstellationView::ConstellationView(Inputs inputs, ConstellationController::Callbacks callbacks, bool compact)
    : Glib::ObjectBase("QuarnConstellationView"),
      controller_(std::move(inputs.items), inputs.selectedID, inputs.isPrivate,
                  [&] {
                      if (!callbacks.copyText)
                          callbacks.copyText = [this](const std::string& text) { get_clipboard()->set_text(text); };
                      return std::move(callbacks);
                  }()),
      thumbnail_(std::move(inputs.thumbnail)),
      icon_(std::move(inputs.icon)) {
    VeruWidgets::unparentChildrenOnDestroy(*this);
    set_name("constellation");
    set_focusable(true);
    set_overflow(Gtk::Overflow::HIDDEN);
    const std::string label = tr("Tab Constellation");
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    controller_.setCompact(compact);
    // Frame times are on this clock.
    controller_.clock = [] { return static_cast<double>(g_get_monotonic_time()) / 1e6; };

    layer_ = Gtk::make_managed<MapLayer>(*this);
    plane_ = Gtk::make_managed<Plane>(*this);
    plane_->set_parent(*layer_);
    wheel_ = Gtk::make_managed<ScrollWheelReader>(
        [this](double dx, double dy, bool command) { controller_.scrollWheel(dx, dy, command); });
    wheel_->setChild(layer_);
    wheel_->set_parent(*this);

    // Header.
    header_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    header_->add_css_class("dark");
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    title_ = Gtk::make_managed<Gtk::Label>();
    title_->set_xalign(0);
    counts_ = Gtk::make_managed<Gtk::Label>();
    counts_->set_xalign(0);
    counts_->set_opacity(0.6);
    counts_->add_css_class("caption");
    titles->append(*title_);
    titles->append(*counts_);
    header_->append(*titles);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    header_->append(*spacer);
    lightChip_ = Gtk::make_managed<VeruChip>(tr("Light view"), "bolt", DynamicColor::fixed(Veru::cyan), false);
    header_->append(*lightChip_);
    done_ = Gtk::make_managed<Gtk::Button>(tr("Done"));
    done_->set_name("constellation-done");
    done_->add_css_class("suggested-action");
    done_->signal_clicked().connect([this] {
        if (controller_.callbacks().onDismiss) controller_.callbacks().onDismiss();
    });
    header_->append(*done_);
    VeruAppearance::force(*header_, ColorScheme::dark);
    header_->set_parent(*this);

    // Bottom stack: selection bar, controls; placed by size_allocate_vfunc.
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    bar->set_margin_start(12), bar->set_margin_end(12), bar->set_margin_top(8), bar->set_margin_bottom(8);
    selectionLabel_ = Gtk::make_managed<Gtk::Label>();
    groupButton_ = Gtk::make_managed<Gtk::Button>(tr("Group"));
    closeButton_ = Gtk::make_managed<Gtk::Button>(tr("Close"));
    closeButton_->add_css_class("destructive-action");
    clearButton_ = Gtk::make_managed<Gtk::Button>(tr("Clear"));
    groupButton_->signal_clicked().connect([this] { controller_.groupPicked(); });
    closeButton_->signal_clicked().connect([this] { controller_.closePicked(); });
    clearButton_->signal_clicked().connect([this] { controller_.clearPick(); });
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{selectionLabel_, groupButton_, closeButton_, clearButton_})
        bar->append(*w);
    auto* barSurface = Gtk::make_managed<VeruSurface>(VeruLevel::floating, 18);
    barSurface->setChild(bar);
    VeruAppearance::force(*barSurface, ColorScheme::dark);
    barSurface->set_parent(*this);
    barSurface->set_child_visible(false);  // until tabs are picked
    barSurface_ = barSurface;

    auto* controls = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    controls->set_margin_start(6), controls->set_margin_end(6), controls->set_margin_top(6),
        controls->set_margin_bottom(6);
    VeruSearchField::Options options;
    options.placeholder = tr("Search tabs");
    options.height = 34;
    options.fontSize = 13.5;
    options.identifier = "constellation-search";
    options.onSubmit = [this] { controller_.openFirstMatch(); };
    options.onEscape = [this] {
        query_ = std::string();
        const bool handled = controller_.leaveSearch();
        grab_focus();
        return handled;
    };
    options.onFocusChange = [this](bool focused) {
        if (focused) controller_.setKeyboard(false);
    };
    search_ = Gtk::make_managed<VeruSearchField>(query_, std::move(options));
    search_->set_size_request(compact ? -1 : 280, -1);
    search_->set_hexpand(compact);
    queryConnection_ = query_.observe([this](const std::string& text) { controller_.setQuery(text); });
    controls->append(*search_);
    zoomOut_ = Gtk::make_managed<VeruIconButton>("minus.magnifyingglass", tr("Zoom Out"), false, std::nullopt, 28,
                                                 [this] { controller_.zoomOut(); });
    zoomIn_ = Gtk::make_managed<VeruIconButton>("plus.magnifyingglass", tr("Zoom In"), false, std::nullopt, 28,
                                                [this] { controller_.zoomIn(); });
    auto* fit = Gtk::make_managed<VeruIconButton>("arrow.up.left.and.arrow.down.right", tr("Fit All Tabs"), false,
                                                  std::nullopt, 28, [this] { controller_.fitAll(); });
    auto* newTab = Gtk::make_managed<VeruIconButton>("plus", tr("New Tab"), false, std::nullopt, 28, [this] {
        if (controller_.callbacks().onNewTab) controller_.callbacks().onNewTab();
    });
    zoomOut_->set_visible(!compact);
    zoomIn_->set_visible(!compact);
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{zoomOut_, zoomIn_, fit, newTab}) controls->append(*w);
    auto* controlsSurface = Gtk::make_managed<VeruSurface>(VeruLevel::floating, 22);
    controlsSurface->setChild(controls);
    VeruAppearance::force(*controlsSurface, ColorScheme::dark);
    controlsSurface->set_parent(*this);
    controlsSurface_ = controlsSurface;

    // Gestures on empty map space; a press on a card belongs to the card.
    pan_ = Gtk::GestureDrag::create();
    pan_->signal_drag_begin().connect([this](double x, double y) {
        if (cardAt(x, y)) pan_->set_state(Gtk::EventSequenceState::DENIED);
    });
    pan_->signal_drag_update().connect([this](double dx, double dy) {
        if (!controller_.viewport().baseOffset && std::hypot(dx, dy) < 4) return;
        controller_.panChanged(dx, dy);
    });
    pan_->signal_drag_end().connect([this](double, double) {
        if (controller_.viewport().baseOffset) controller_.panEnded();
    });
    layer_->add_controller(pan_);
    pinch_ = Gtk::GestureZoom::create();
    pinch_->signal_scale_changed().connect([this](double scale) {
        if (std::abs(scale - 1) >= 0.01 || controller_.viewport().baseScale) controller_.pinchChanged(scale);
    });
    pinch_->signal_end().connect([this](Gdk::EventSequence*) { controller_.pinchEnded(); });
    layer_->add_controller(pinch_);
    background_ = Gtk::GestureClick::create();
    background_->signal_released().connect([this](int, double x, double y) {
        if (!cardAt(x, y)) controller_.tapBackground();
    });
    layer_->add_controller(background_);

    keys_ = Gtk::EventControllerKey::create();
    keys_->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) { return onKey(keyval, state); }, false);
    add_controller(keys_);

    controller_.onChange = [this](ConstellationController::ChangeKind kind, std::optional<MotionToken>) {
        if (controller_.appeared() && !entranceStarted_) startEntrance();
        if (controller_.isMoving()) followMotion();
        refresh(kind);
    };
    rebuildCards();
    rebuildChips();
    refreshRows();
}

ConstellationView::~ConstellationView() {
    controller_.onChange = nullptr;
    appearIdle_.disconnect();
    zoomRest_.disconnect();
    buildIdle_.disconnect();
    queryConnection_.disconnect();
    if (buildTick_) gtk_widget_remove_tick_callback(layer_->gobj(), buildTick_);
    if (entranceTick_) gtk_widget_remove_tick_callback(layer_->gobj(), entranceTick_);
    if (motionTick_) gtk_widget_remove_tick_callback(layer_->gobj(), motionTick_);
    VeruWidgets::unparentChildren(GTK_WIDGET(gobj()));
}

Gtk::Widget& ConstellationView::mapLayer() { return *layer_; }

Gtk::Widget& ConstellationView::cardPlane() { return *plane_; }

size_t ConstellationView::planePaints() const { return plane_->paints; }

double ConstellationView::pictureStretch() const { return plane_->stretch; }

double ConstellationView::now() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

void ConstellationView::startEntrance() {
    entranceStarted_ = true;
    // The environment's policy times the cards, each from its own delay.
    const MotionAnimation animation = VeruEnvironment::animation(*this, MotionToken::expressive);
    const double start = now();
    const auto& items = controller_.items();
    for (size_t i = 0; i < items.size(); ++i) {
        AnimatedValue<1> progress({0});
        progress.animateTo({1}, animation, start + ConstellationController::entranceDelay(i));
        entrance_[items[i].id] = progress;
    }
    if (animation.isNone()) return;
    entranceTick_ = gtk_widget_add_tick_callback(
        layer_->gobj(),
        [](GtkWidget* widget, GdkFrameClock*, gpointer data) -> gboolean {
            auto* self = static_cast<ConstellationView*>(data);
            // The next layout places the cards still growing (entering_) again.
            gtk_widget_queue_allocate(widget);
            const double t = now();
            for (const auto& [tab, progress] : self->entrance_)
                if (!progress.isSettled(t)) return G_SOURCE_CONTINUE;
            self->entranceTick_ = 0;
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void ConstellationView::followMotion() {
    if (motionTick_) return;
    if (!layer_->get_mapped()) {
        // Nothing shows the motion: it is over at once.
        controller_.settle();
        return;
    }
    motionTick_ = gtk_widget_add_tick_callback(
        layer_->gobj(),
        [](GtkWidget* widget, GdkFrameClock* clock, gpointer data) -> gboolean {
            auto* self = static_cast<ConstellationView*>(data);
            // A dropped card moves on the plane; a viewport only moves or scales it.
            if (self->controller_.settlingCard()) self->relayout_ = true;
            const bool moving =
                self->controller_.advance(static_cast<double>(gdk_frame_clock_get_frame_time(clock)) / 1e6);
            if (!moving) self->relayout_ = true;  // the resting places, drag marks gone
            gtk_widget_queue_allocate(widget);
            self->plane_->queue_draw();
            if (moving) return G_SOURCE_CONTINUE;
            self->motionTick_ = 0;
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

double ConstellationView::entranceProgress(const Uuid& id, bool* entering) const {
    if (entering) *entering = false;
    const auto found = entrance_.find(id);
    if (found == entrance_.end()) return 1;  // joined after the entrance
    const double t = now();
    if (found->second.isSettled(t)) return 1;
    if (entering) *entering = true;
    return found->second.valueAt(t)[0];
}

bool ConstellationView::hasZoomButtons() const { return zoomIn_->get_visible() && zoomOut_->get_visible(); }

void ConstellationView::setInputs(Inputs inputs) {
    const bool sameItems = inputs.items == controller_.items();
    thumbnail_ = std::move(inputs.thumbnail);
    icon_ = std::move(inputs.icon);
    controller_.setInputs(std::move(inputs.items), inputs.selectedID, inputs.isPrivate);
    if (!sameItems) {
        rebuildCards();
        rebuildChips();
    }
    refresh(ConstellationController::ChangeKind::content);
}

void ConstellationView::setCompact(bool compact) {
    controller_.setCompact(compact);
    zoomOut_->set_visible(!compact);
    zoomIn_->set_visible(!compact);
    search_->set_size_request(compact ? -1 : 280, -1);
    search_->set_hexpand(compact);
    for (auto* card : cards_) card->setSize(controller_.cardSize());
    rebuildChips();
}

ConstellationCardView* ConstellationView::cardFor(const Uuid& id) const {
    for (auto* card : cards_)
        if (card->item().id == id) return card;
    return nullptr;
}

void ConstellationView::rebuildCards() {
    // Keep the widgets of tabs still shown, so hover and gestures in progress survive.
    // Making hundreds of cards at once would hold the first frame: a batch now,
    // the rest later (see makeWaiting).
    std::vector<ConstellationCardView*> next;
    std::vector<size_t> nextIndex;
    std::unordered_map<Uuid, ConstellationCardView*> old;
    for (auto* card : cards_) old.emplace(card->item().id, card);
    waiting_.clear();
    unplaced_.clear();
    const auto& items = controller_.items();
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (auto found = old.find(item.id); found != old.end()) {
            found->second->setItem(item);
            next.push_back(found->second);
            nextIndex.push_back(i);
            old.erase(found);
        } else {
            waiting_.push_back(i);
        }
    }
    for (auto& [id, gone] : old) gone->unparent();
    cards_ = std::move(next);
    cardIndex_ = std::move(nextIndex);
    cardBounds_.clear();
    relayout_ = true;
    // Keep document order as item order, so later tabs draw and pick above earlier ones.
    for (auto* card : cards_) gtk_widget_insert_before(card->gobj(), plane_->gobj(), nullptr);
    makeWaiting(kCardsBuiltPerFrame, Reach::any);
    scheduleWaiting();
}

size_t ConstellationView::makeWaiting(size_t count, Reach reach) {
    if (waiting_.empty() || count == 0) return 0;
    // Near: within the margin around the view. Without a size yet, item order.
    const auto canvas = controller_.canvasSize();
    const bool sized = canvas.width > 0 && canvas.height > 0;
    const auto cardSize = controller_.cardSize();
    const double cardScale = ConstellationController::cardScaleFactor(controller_.shownScale());
    const double reachX = canvas.width / 2 + cardSize.width / 2 * cardScale + kNearMargin;
    const double reachY = canvas.height / 2 + cardSize.height / 2 * cardScale + kNearMargin;
    std::vector<std::pair<double, size_t>> ranked;  // distance, place in waiting_
    ranked.reserve(waiting_.size());
    for (size_t k = 0; k < waiting_.size(); ++k) {
        double distance = static_cast<double>(waiting_[k]);
        bool near = true;
        if (sized) {
            const auto at = controller_.restingCenter(waiting_[k]);
            const double dx = at ? at->x - canvas.width / 2 : HUGE_VAL, dy = at ? at->y - canvas.height / 2 : HUGE_VAL;
            near = std::abs(dx) <= reachX && std::abs(dy) <= reachY;
            distance = at ? dx * dx + dy * dy : HUGE_VAL;  // a tab without a place has a hidden card
        }
        if (reach == Reach::far && near) return 0;  // the near ones first
        if (reach == Reach::near && !near) continue;
        ranked.emplace_back(distance, k);
    }
    const size_t made = std::min(count, ranked.size());
    if (made == 0) return 0;
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(made), ranked.end());
    const auto& items = controller_.items();
    std::vector<char> taken(waiting_.size(), 0);
    for (size_t r = 0; r < made; ++r) {
        const size_t k = ranked[r].second;
        const size_t index = waiting_[k];
        taken[k] = 1;
        auto* card = makeCard(items[index]);
        // In item order among the cards made so far; the widget itself last among
        // the plane's children, since one put between others has GTK restyle every
        // later sibling (the plane draws in item order anyway).
        const auto at = std::lower_bound(cardIndex_.begin(), cardIndex_.end(), index);
        const auto place = static_cast<size_t>(at - cardIndex_.begin());
        if (cardBounds_.size() == cards_.size())
            cardBounds_.insert(cardBounds_.begin() + static_cast<std::ptrdiff_t>(place),
                               GRAPHENE_RECT_INIT(0.0f, 0.0f, 0.0f, 0.0f));
        cards_.insert(cards_.begin() + static_cast<std::ptrdiff_t>(place), card);
        cardIndex_.insert(at, index);
        unplaced_.push_back(index);
    }
    size_t kept = 0;
    for (size_t k = 0; k < waiting_.size(); ++k)
        if (!taken[k]) waiting_[kept++] = waiting_[k];
    waiting_.resize(kept);
    if (waiting_.empty()) {
        // Every card made: the children in item order once, so later tabs pick above earlier ones.
        GtkWidget* after = cards_.empty() ? nullptr : gtk_widget_get_prev_sibling(cards_.front()->gobj());
        bool ordered = true;
        for (auto* card : cards_) {
            if (gtk_widget_get_prev_sibling(card->gobj()) != after) ordered = false;
            after = card->gobj();
        }
        if (!ordered)
            for (auto* card : cards_) gtk_widget_insert_before(card->gobj(), plane_->gobj(), nullptr);
    }
    return made;
}

void ConstellationView::scheduleWaiting() {
    if (waiting_.empty()) {
        if (buildTick_) gtk_widget_remove_tick_callback(layer_->gobj(), buildTick_);
        buildTick_ = 0;
        buildIdle_.disconnect();
        return;
    }
    if (buildTick_) return;
    // Cards near the view come on frames, a few each, so a pan finds the ones it
    // brings in made; the others come between frames (makeFarCards).
    buildTick_ = gtk_widget_add_tick_callback(
        layer_->gobj(),
        [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            auto* self = static_cast<ConstellationView*>(data);
            // No card shows before the map appears: the first frame makes none.
            if (!self->controller_.appeared()) return G_SOURCE_CONTINUE;
            // A running zoom shows the kept picture scaled: new cards wait for its rest.
            if (self->plane_->stretch != 1) return G_SOURCE_CONTINUE;
            const size_t made = self->makeWaiting(kNearCardsPerFrame, Reach::near);
            if (made) {
                self->layer_->queue_allocate();
                self->plane_->queue_draw();
            }
            if (made == kNearCardsPerFrame) return G_SOURCE_CONTINUE;
            self->buildTick_ = 0;  // until a change of the view
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

bool ConstellationView::makeFarCards() {
    auto* clock = gtk_widget_get_frame_clock(layer_->gobj());
    const int64_t frame = clock ? gdk_frame_clock_get_frame_counter(clock) : 0;
    if (frame != farFrame_) {
        farFrame_ = frame;
        farMade_ = 0;
    }
    if (plane_->stretch != 1) return false;  // after the zoom's rest
    if (farMade_ >= kFarCardsPerFrame) {
        // The next frame places them; its layout connects this again.
        layer_->queue_allocate();
        return false;
    }
    // A few at a time, and none while a card near the view waits.
    const size_t made = makeWaiting(std::min<size_t>(8, kFarCardsPerFrame - farMade_), Reach::far);
    farMade_ += made;
    if (made == 0) return false;
    layer_->queue_allocate();
    return true;
}

ConstellationCardView* ConstellationView::makeCard(const ConstellationItem& item) {
    const Uuid id = item.id;
    auto* card = Gtk::make_managed<ConstellationCardView>(
        item, controller_.cardSize(),
        [this, id] {
            if (controller_.callbacks().onOpen) controller_.callbacks().onOpen(id);
        },
        [this, id] { controller_.closeCard(id); });
    auto dragged = std::make_shared<bool>(false);
    auto click = Gtk::GestureClick::create();
    click->signal_pressed().connect([dragged](int, double, double) { *dragged = false; });
    click->signal_released().connect([this, id, dragged](int, double, double) {
        if (*dragged) return;  // the press became a drag
        const auto mods = liveModifiers(*this);
        controller_.clickCard(id, {(mods & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK,
                                   (mods & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK,
                                   (mods & Gdk::ModifierType::ALT_MASK) == Gdk::ModifierType::ALT_MASK});
    });
    card->add_controller(click);
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this, id](int, double, double) { showCardMenu(id); });
    card->add_controller(secondary);
    // Translations are measured on the layer: the card itself moves with the drag.
    auto drag = Gtk::GestureDrag::create();
    auto start = std::make_shared<Point>();
    const auto onLayer = [this, card](double x, double y) {
        const graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
        graphene_point_t out = in;
        gtk_widget_compute_point(card->gobj(), layer_->gobj(), &in, &out);
        return Point{out.x, out.y};
    };
    drag->signal_drag_begin().connect([start, onLayer, dragged](double x, double y) {
        *start = onLayer(x, y);
        *dragged = false;
    });
    drag->signal_drag_update().connect([this, id, start, onLayer, dragged, drag = drag.get()](double dx, double dy) {
        double x0 = 0, y0 = 0;
        drag->get_start_point(x0, y0);
        const Point now = onLayer(x0 + dx, y0 + dy);
        const ConstellationController::Size translation{now.x - start->x, now.y - start->y};
        if (!*dragged) {
            // A press that moves less than 8 points is no drag; past that the
            // card claims it, so neither a pan nor a click follows.
            if (std::hypot(dx, dy) < 8) return;
            drag->set_state(Gtk::EventSequenceState::CLAIMED);
            *dragged = true;
        }
        controller_.dragChanged(id, translation);
    });
    drag->signal_drag_end().connect([this, id](double, double) {
        const auto dragging = controller_.dragging();
        if (!dragging || dragging->id != id) return;
        const auto* card = cardFor(id);
        if (!card) return;
        controller_.dropCard(id, card->state().restingCenter, dragging->translation);
    });
    card->add_controller(drag);
    VeruAppearance::force(*card, ColorScheme::dark);
    card->set_parent(*plane_);
    return card;
}

void ConstellationView::rebuildChips() {
    for (auto* chip : chips_) chip->unparent();
    chips_.clear();
    chipBounds_.clear();
    relayout_ = true;
    for (const auto& chip : controller_.chips()) {
        auto* widget =
            Gtk::make_managed<VeruChip>(chip.text, chip.symbol, DynamicColor::fixed(Veru::paletteColor(chip.colorIndex)), false);
        widget->set_can_target(false);
        // Chips come before every card in the layer's children.
        gtk_widget_insert_after(widget->gobj(), plane_->gobj(), nullptr);
        chips_.push_back(widget);
    }
}

void ConstellationView::refresh(ConstellationController::ChangeKind kind) {
    if (kind == ConstellationController::ChangeKind::content) {
        relayout_ = true;
        ++drawGeneration_;
    }
    layer_->queue_allocate();
    plane_->queue_draw();
    // A change of the view may bring waiting cards near it.
    scheduleWaiting();
    if (kind == ConstellationController::ChangeKind::content) refreshRows();
}

void ConstellationView::refreshRows() {
    const auto header = controller_.header();
    title_->set_markup("<span foreground=\"white\" weight=\"semibold\" size=\"" +
                       std::string(controller_.isCompact() ? "15pt" : "17pt") + "\">" +
                       Glib::Markup::escape_text(header.title).raw() + "</span>");
    counts_->set_markup("<span foreground=\"white\">" + Glib::Markup::escape_text(header.counts).raw() + "</span>");
    lightChip_->set_visible(header.showsLightView);
    const auto bar = controller_.selectionBar();
    if (bar.visible != barShown_) {
        barShown_ = bar.visible;
        if (barShown_) barSurface_->set_child_visible(true);
        bottomMotion_.animate(
            barMotion_, {barShown_ ? 1.0 : 0.0}, VeruEnvironment::animation(*this, MotionToken::spring),
            [this](const AnimatedValue<1>::Vector& value) {
                barProgress_ = value[0];
                queue_allocate();
            },
            [this] {
                if (!barShown_) barSurface_->set_child_visible(false);
            });
    }
    if (bar.visible) selectionLabel_->set_text(bar.label);
    groupButton_->set_sensitive(bar.groupEnabled);
    if (search_->focusRequest() != controller_.searchFocus()) search_->setFocusRequest(controller_.searchFocus());
    if (controller_.query().empty() && !query_.get().empty()) query_ = std::string();
}

ConstellationCardView* ConstellationView::cardAt(double x, double y) {
    auto* picked = layer_->pick(x, y, Gtk::PickFlags::DEFAULT);
    for (auto* w = picked; w && w != layer_; w = w->get_parent())
        if (auto* card = dynamic_cast<ConstellationCardView*>(w)) return card;
    return nullptr;
}

void ConstellationView::showCardMenu(const Uuid& id) {
    auto* card = cardFor(id);
    if (!card) return;
    if (menu_) {
        menu_->unparent();
        menu_ = nullptr;
    }
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    popover->set_name("constellation-card-menu");
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    for (auto& entry : controller_.cardMenu(id)) {
        if (entry.isDivider()) {
            box->append(*Gtk::make_managed<Gtk::Separator>());
            continue;
        }
        auto* button = Gtk::make_managed<Gtk::Button>(entry.label);
        button->set_has_frame(false);
        button->set_name(entry.label);
        if (entry.destructive) button->add_css_class("destructive-action");
        button->signal_clicked().connect([popover, action = entry.action] {
            popover->popdown();
            action();
        });
        box->append(*button);
    }
    popover->set_child(*box);
    popover->set_parent(*card);
    menu_ = popover;
    popover->popup();
}

bool ConstellationView::onKey(guint keyval, Gdk::ModifierType) {
    if (search_->isFocused()) return false;
    using Key = ConstellationController::Key;
    std::optional<Key> key;
    switch (keyval) {
        case GDK_KEY_Left: key = Key::left; break;
        case GDK_KEY_Right: key = Key::right; break;
        case GDK_KEY_Up: key = Key::up; break;
        case GDK_KEY_Down: key = Key::down; break;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter: key = Key::enter; break;
        case GDK_KEY_space: key = Key::space; break;
        case GDK_KEY_BackSpace:
        case GDK_KEY_Delete: key = Key::backspace; break;
        case GDK_KEY_Escape: key = Key::escape; break;
        case GDK_KEY_slash:
        case GDK_KEY_KP_Divide: key = Key::slash; break;
        default: return false;
    }
    return controller_.handleKey(*key);
}

void ConstellationView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                      int& minimumBaseline, int& naturalBaseline) const {
    minimum = 0;
    natural = orientation == Gtk::Orientation::HORIZONTAL ? 900 : 640;
    minimumBaseline = naturalBaseline = -1;
}

void ConstellationView::size_allocate_vfunc(int width, int height, int) {
    wheel_->size_allocate({0, 0, width, height}, -1);
    const int pad = controller_.isCompact() ? 10 : 16;
    int min = 0, nat = 0, b1 = 0, b2 = 0;
    header_->measure(Gtk::Orientation::VERTICAL, width - 2 * pad, min, nat, b1, b2);
    header_->size_allocate({pad, pad, width - 2 * pad, nat}, -1);
    // The controls row at the bottom, as wide as the wider of it and the bar; the
    // bar 8 points above it, coming in from the bottom edge as it fades in (with
    // reduced motion it only fades).
    int controlsWidth = 0, barWidth = 0;
    controlsSurface_->measure(Gtk::Orientation::HORIZONTAL, -1, min, controlsWidth, b1, b2);
    barSurface_->measure(Gtk::Orientation::HORIZONTAL, -1, min, barWidth, b1, b2);
    const int bottomWidth =
        controller_.isCompact() ? width - 2 * pad : std::min(width - 2 * pad, std::max(controlsWidth, barWidth));
    controlsSurface_->measure(Gtk::Orientation::VERTICAL, bottomWidth, min, nat, b1, b2);
    const int controlsTop = height - pad - nat;
    controlsSurface_->size_allocate({(width - bottomWidth) / 2, controlsTop, bottomWidth, nat}, -1);
    if (barSurface_->get_child_visible()) {
        barWidth = std::min(barWidth, bottomWidth);
        barSurface_->measure(Gtk::Orientation::VERTICAL, barWidth, min, nat, b1, b2);
        const double top = controlsTop - 8 - nat;
        const double travel = VeruEnvironment::policy(*this).reduceMotion ? 0 : (1 - barProgress_) * (height - top);
        const graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>((width - barWidth) / 2),
                                                        static_cast<float>(top + travel));
        barSurface_->set_opacity(std::clamp(barProgress_, 0.0, 1.0));
        gtk_widget_allocate(barSurface_->gobj(), barWidth, nat, -1, gsk_transform_translate(nullptr, &at));
    }
    if (menu_) static_cast<Gtk::Popover*>(menu_)->present();
    if (!appearQueued_ && width > 0 && height > 0) {
        appearQueued_ = true;
        appearIdle_ = Glib::signal_idle().connect([this] {
            controller_.appearStep();
            grab_focus();
            return false;
        });
    }
}

}  // namespace quarn
