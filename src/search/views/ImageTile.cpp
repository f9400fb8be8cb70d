/*
 * Builds a button that shows one image result as a clipped picture, with a caption and a heavier
 * accent border while the pointer is over it. The constructor assembles picture and caption and
 * routes load results through ImageResultRules into the page model, which is held weakly. Pointer
 * enter and leave both go through setHovering(), the one place that changes hovering_;
 * snapshot_vfunc() reads that flag to draw the border.
 */
#include "search/views/ImageTile.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruText.hpp"
#include "search/ImageResultRules.hpp"
#include "views/RemoteImage.hpp"
#include "views/window/ViewStyle.hpp"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/overlay.h>

namespace quarn {

namespace {

constexpr const char* kStyle = R"css(
.quarn-image-tile, .quarn-image-tile-clip { border-radius: 10px; }
.veru-light .quarn-image-tile-placeholder { background-color: rgba(0, 0, 0, 0.06); }
.veru-dark .quarn-image-tile-placeholder { background-color: rgba(255, 255, 255, 0.066); }
.quarn-image-caption { padding: 3px 7px; border-radius: 999px; }
.veru-light .quarn-image-caption { background-color: rgba(255, 255, 255, 0.62); }
.veru-dark .quarn-image-caption { background-color: rgba(41, 42, 51, 0.62); }
)css";

}  // namespace

ImageTile::ImageTile(ImageResult image, std::shared_ptr<SearchPageModel> model, std::function<void()> open,
                     RemoteImageSource* images)
    : image_(std::move(image)), model_(model), open_(std::move(open)) {
    installViewStyle("ImageTile", kStyle);
    set_name("image-tile");
    add_css_class("veru-plain-button");
    add_css_class("quarn-image-tile");
    set_hexpand(true);
    set_vexpand(true);

    // The picture and caption are clipped to the rounded corners; the border
    // lies inside them already and is drawn by the tile after them, outside
    // the clip, which a software renderer would otherwise apply to it as a mask.
    auto& overlay = *Gtk::make_managed<Gtk::Overlay>();
    overlay.add_css_class("quarn-image-tile-clip");
    overlay.set_overflow(Gtk::Overflow::HIDDEN);

    auto& placeholder = *Gtk::make_managed<Gtk::Box>();
    placeholder.add_css_class("quarn-image-tile-placeholder");
    RemoteImage::Options options;
    options.contentMode = RemoteImage::ContentMode::fill;
    options.source = images;
    // Load callbacks run on the main thread; the model may be gone by then.
    options.onLoad = [this](int width, int height) {
        if (auto m = model_.lock()) ImageResultRules::tileLoaded(*m, image_, {double(width), double(height)});
    };
    options.onFailure = [this] {
        if (auto m = model_.lock()) ImageResultRules::tileFailed(*m, image_);
    };
    picture_ = Gtk::make_managed<RemoteImage>(ImageResultRules::tilePictureAddress(image_), placeholder, options);
    picture_->set_hexpand(true);
    picture_->set_vexpand(true);
    overlay.set_child(*picture_);

    caption_.set_text(ImageResultRules::captionText(image_));
    caption_.set_name("image-tile-caption");
    VeruText::setFont(caption_, {.size = 9, .weight = VeruText::medium});
    caption_.set_single_line_mode(true);
    caption_.set_ellipsize(Pango::EllipsizeMode::END);
    caption_.add_css_class("quarn-image-caption");
    caption_.set_halign(Gtk::Align::START);
    caption_.set_valign(Gtk::Align::END);
    caption_.set_margin(6);
    // Pointer events pass through the caption to the picture beneath it.
    caption_.set_can_target(false);
    caption_.set_visible(false);
    overlay.add_overlay(caption_);

    set_child(overlay);

    // The caption is hidden until the pointer enters, so the button needs a name of its own for
    // assistive technology.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   ImageResultRules::accessibilityLabel(image_).c_str(), -1);
    // Has the tile described as an image instead of a button.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_ROLE_DESCRIPTION,
                                   "image", -1);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovering(true); });
    motion->signal_leave().connect([this] { setHovering(false); });
    add_controller(motion);

    signal_clicked().connect([this] {
        if (open_) open_();
    });
}

ImageTile::~ImageTile() = default;

// The early return spares a redraw when nothing changed. The border is painted in snapshot_vfunc()
// rather than by a style class, so a change has to be followed by queue_draw().
void ImageTile::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    caption_.set_visible(hovering);
    queue_draw();
}

// Paints the button first and the border last, so that it lies over the picture. The rectangle is
// the child's bounds in the tile's coordinates, so the line follows the picture even if the button
// has space around it. With no child or no computable bounds there is no border.
void ImageTile::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    Gtk::Button::snapshot_vfunc(snapshot);
    Gtk::Widget* content = get_child();
    graphene_rect_t rect;
    if (!content || !gtk_widget_compute_bounds(content->gobj(), GTK_WIDGET(gobj()), &rect)) return;
    // Resolved at each draw against the current scheme, so no colour is kept that a switch between
    // light and dark would outdate.
    const Rgba color = (hovering_ ? Veru::accent : Veru::hairline).resolve(VeruAppearance::schemeOf(*this));
    // The 10 matches the border-radius of the tile classes in kStyle; the two have to change
    // together.
    VeruDrawing::strokeInside(snapshot->gobj(), rect, 10, hovering_ ? 2 : 1, std::span(&color, 1),
                              VeruDrawing::Axis::vertical, hovering_ ? 0.7 : 1);
}

}  // namespace quarn
