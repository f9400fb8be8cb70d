/*
 * Shows a placeholder widget until a presenter has a picture, then swaps the two in one slot. An
 * address goes to the presenter, its change signal runs update, and update hands the texture to
 * Picture, which scales it while drawing. Mapping and unmapping tell the presenter when the view
 * appears and disappears. Whichever widget sits in the slot is the state that showsImage and
 * texture report.
 */
#include "views/RemoteImage.hpp"

#include "design/components/TransitionSlot.hpp"
#include "platform/gtk/SharedRemoteImageLoader.hpp"
#include "platform/gtk/TextureImage.hpp"

#include <algorithm>

namespace quarn {

// The image, fitted into or filling its space with its aspect ratio kept.
class RemoteImage::Picture : public Gtk::Widget {
public:
    explicit Picture(ContentMode mode) : Glib::ObjectBase("QuarnRemoteImagePicture"), mode_(mode) {
        // Pointer events pass through to whatever lies behind the picture.
        set_can_target(false);
    }

    void setTexture(Glib::RefPtr<Gdk::Texture> texture) {
        texture_ = std::move(texture);
        queue_draw();
    }
    const Glib::RefPtr<Gdk::Texture>& texture() const { return texture_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        if (!texture_) return;
        const double w = get_width(), h = get_height();
        const double iw = texture_->get_width(), ih = texture_->get_height();
        // An empty side would make the scale below zero or a division by zero.
        if (w <= 0 || h <= 0 || iw <= 0 || ih <= 0) return;
        // The smaller ratio fits, the larger fills. A 100 × 50 texture in a 40 × 40 space has
        // ratios 0.4 and 0.8: fit draws 40 × 20 at y = 10, fill draws 80 × 40 at x = -20, and the
        // clip cuts off the overhang.
        const double scale = mode_ == ContentMode::fit ? std::min(w / iw, h / ih) : std::max(w / iw, h / ih);
        const double dw = iw * scale, dh = ih * scale;
        GtkSnapshot* s = snapshot->gobj();
        const graphene_rect_t clip = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
        gtk_snapshot_push_clip(s, &clip);
        const graphene_rect_t rect = GRAPHENE_RECT_INIT(static_cast<float>((w - dw) / 2), static_cast<float>((h - dh) / 2),
                                                        static_cast<float>(dw), static_cast<float>(dh));
        gtk_snapshot_append_texture(s, texture_->gobj(), &rect);
        gtk_snapshot_pop(s);
    }

private:
    ContentMode mode_;
    Glib::RefPtr<Gdk::Texture> texture_;
};

RemoteImage::RemoteImage(std::optional<std::string> url, Gtk::Widget& placeholder, Options options)
    : Glib::ObjectBase("QuarnRemoteImage"), options_(std::move(options)), placeholder_(&placeholder) {
    slot_ = Gtk::make_managed<TransitionSlot>();
    setChild(slot_);
    picture_ = Gtk::make_managed<Picture>(options_.contentMode);
    // Both are kept while out of the slot.
    g_object_ref_sink(picture_->gobj());
    g_object_ref_sink(placeholder_->gobj());
    slot_->setChild(placeholder_);

    RemoteImageSource& source = options_.source ? *options_.source : sharedRemoteImageLoader();
    presenter_ = std::make_unique<RemoteImagePresenter>(
        source, RemoteImagePresenter::Callbacks{options_.onLoad, options_.onFailure});
    // Connected before the address is set, so a change signalled from within setUrl still reaches
    // update.
    presenter_->signalImageChanged().connect([this](bool fades) { update(fades); });
    presenter_->setUrl(std::move(url));
    signal_map().connect([this] { presenter_->appear(); });
    signal_unmap().connect([this] { presenter_->disappear(); });
}

RemoteImage::~RemoteImage() {
    // The presenter's signal leads to update, which uses both widgets, so the presenter goes
    // before their references are released.
    presenter_.reset();
    g_object_unref(picture_->gobj());
    g_object_unref(placeholder_->gobj());
}

void RemoteImage::setUrl(std::optional<std::string> url) { presenter_->setUrl(std::move(url)); }

bool RemoteImage::showsImage() const { return slot_->child() == picture_; }

Glib::RefPtr<Gdk::Texture> RemoteImage::texture() const { return showsImage() ? picture_->texture() : nullptr; }

void RemoteImage::update(bool fades) {
    const auto& image = presenter_->image();
    // A missing image and one that is not a TextureImage both give null here and bring the
    // placeholder back, without a transition.
    auto* texture = dynamic_cast<const TextureImage*>(image.get());
    if (!texture) {
        picture_->setTexture(nullptr);
        slot_->setChild(placeholder_, VeruTransition::identity(), MotionAnimation::none());
        return;
    }
    // The wrapper takes a reference of its own, since the image keeps the one it has.
    picture_->setTexture(Glib::wrap(texture->texture(), true));
    // A fixed fade, not a motion token.
    slot_->setChild(picture_, VeruTransition::opacity(), fades ? MotionAnimation::easeOut(0.18) : MotionAnimation::none());
}

}  // namespace quarn
