/*
 * Draws a title, an optional detail and an optional icon directly, without child widgets.
 * Measuring and drawing both go through shaped(), which keeps one Pango layout per text along with
 * its unconstrained size. Measuring uses those sizes to make its request; drawing places the icon,
 * hands the remaining width to drawText, and narrows a layout only when its text does not fit. The
 * detail stands either at the trailing end of the title's row or below the title.
 */
#include "design/components/VeruRowText.hpp"

#include "design/components/VeruAppearance.hpp"
#include "design/VeruGlyphLetter.hpp"
#include "design/components/Favicon.hpp"
#include "design/components/VeruDrawing.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

VeruRowText::VeruRowText(Part title, Part detail, DetailPlace place)
    : Glib::ObjectBase("QuarnVeruRowText"), title_(std::move(title)), detail_(std::move(detail)), place_(place) {
    // No child label exists to speak for the drawn text, so the widget itself presents the title
    // as its accessible name and the detail as its description.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_LABEL, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title_.text.c_str(), -1);
    if (!detail_.text.empty())
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       detail_.text.c_str(), -1);
}

void VeruRowText::setFavicon(Glib::RefPtr<Gdk::Paintable> image, const std::string& fallback, double size, int gap) {
    // The previous image must stop asking for redraws before it is replaced. The new one may be
    // null, in which case nothing is connected.
    iconInvalidated_.disconnect();
    iconImage_ = std::move(image);
    if (iconImage_) iconInvalidated_ = iconImage_->signal_invalidate_contents().connect([this] { queue_draw(); });
    iconLetter_ = VeruGlyphLetter::letter(fallback);
    iconSize_ = size;
    iconGap_ = gap;
    // Size and gap change the room the text gets, so a redraw alone would not do.
    queue_resize();
}

// Room taken before the text: a size of 16.5 with a gap of 8 gives 17 + 8 = 25. A size of 0 means
// no icon, and then the gap is dropped too.
int VeruRowText::leading() const {
    return iconSize_ > 0 ? static_cast<int>(std::ceil(iconSize_)) + iconGap_ : 0;
}

// Returns the cached layout with width and height as the text needs them when unconstrained. The
// cached width stays that of the full text even after drawText has ellipsized the layout, so
// measuring does not depend on the last drawing.
VeruRowText::Shaped& VeruRowText::shaped(Shaped& cache, const Part& part) const {
    if (!cache.layout) {
        cache.layout = const_cast<VeruRowText*>(this)->create_pango_layout(part.text);
        PangoAttrList* attrs = VeruText::attributes(part.font);
        pango_layout_set_attributes(cache.layout->gobj(), attrs);
        // The layout holds its own reference to the attributes.
        pango_attr_list_unref(attrs);
        pango_layout_set_single_paragraph_mode(cache.layout->gobj(), TRUE);
    } else if (const guint serial = pango_context_get_serial(cache.layout->get_context()->gobj());
               serial == cache.serial) {
        // Nothing about the fonts has changed; the layout may still carry the width drawText gave
        // it, which laidWidth records.
        return cache;
    } else {
        // New font settings or resolution since it was shaped.
        cache.layout->context_changed();
    }
    cache.serial = pango_context_get_serial(cache.layout->get_context()->gobj());
    // Any width left from drawing is lifted before measuring, and laidWidth is reset with it so
    // that drawText knows to apply its limit again.
    pango_layout_set_width(cache.layout->gobj(), -1);
    cache.laidWidth = -1;
    cache.layout->get_pixel_size(cache.width, cache.height);
    PangoLayoutLine* line = pango_layout_get_line_readonly(cache.layout->gobj(), 0);
    cache.leftToRight = !line || line->resolved_dir == PANGO_DIRECTION_LTR;
    return cache;
}

// The texts do not wrap, so the height does not depend on the width, and measure_vfunc can ignore
// the size it is offered.
Gtk::SizeRequestMode VeruRowText::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void VeruRowText::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    const Shaped& title = shaped(titleShape_, title_);
    const bool hasDetail = !detail_.text.empty();
    const Shaped* detail = hasDetail ? &shaped(detailShape_, detail_) : nullptr;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // The title gives way to an ellipsis; a detail after it stays whole.
        if (place_ == DetailPlace::trailing) {
            // The title counts for nothing in the minimum. With a title 120 wide, a detail 40 wide
            // and no icon, the minimum is 40 + kGap and the natural width 160 + kGap.
            minimum = detail ? detail->width + kGap : 0;
            natural = title.width + (detail ? kGap + detail->width : 0);
        } else {
            // Stacked, both lines may be ellipsized, so neither sets a minimum, and the wider one
            // sets the natural width.
            minimum = 0;
            natural = std::max(title.width, detail ? detail->width : 0);
        }
        minimum += leading();
        natural += leading();
        return;
    }
    if (place_ == DetailPlace::trailing)
        minimum = std::max(title.height, detail ? detail->height : 0);
    else
        minimum = title.height + (detail ? detail->height : 0);
    // Stacked texts 17 and 14 high need 31; an icon of size 32 raises that to 32.
    if (iconSize_ > 0) minimum = std::max(minimum, static_cast<int>(std::ceil(iconSize_)));
    natural = minimum;
}

void VeruRowText::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const int height = get_height();
    const bool rtl = get_direction() == Gtk::TextDirection::RTL;
    GtkSnapshot* s = snapshot->gobj();
    // The icon at the leading edge, centred as a child of its size would be; the text in the rest.
    const int lead = leading();
    if (iconSize_ > 0) {
        const int side = static_cast<int>(std::ceil(iconSize_));
        const int x = rtl ? get_width() - side : 0;
        VeruGlyphTile::draw(*this, s, static_cast<float>(x), static_cast<float>((height - side) / 2), iconSize_,
                            iconImage_, iconLetter_, Favicon::look());
    }
    const int width = std::max(0, get_width() - lead);
    // Only left to right does the text have to move past the icon. In a widget 200 wide with a
    // lead of 24, the text gets 176 from x = 24; right to left the icon is at the right end and
    // the same 176 start at 0.
    if (lead > 0 && !rtl) {
        gtk_snapshot_save(s);
        graphene_point_t offset = GRAPHENE_POINT_INIT(static_cast<float>(lead), 0);
        gtk_snapshot_translate(s, &offset);
    }
    drawText(s, width, height, rtl);
    if (lead > 0 && !rtl) gtk_snapshot_restore(s);
}

void VeruRowText::drawText(GtkSnapshot* s, int width, int height, bool rtl) {
    Shaped& title = shaped(titleShape_, title_);
    Shaped* detail = detail_.text.empty() ? nullptr : &shaped(detailShape_, detail_);
    // The colours are resolved at each drawing and are not kept in the cached layouts, so a change
    // of scheme needs no new shaping.
    const ColorScheme scheme = VeruAppearance::schemeOf(*this);

    // Here x counts from the left and is mirrored for right to left; room matters only when cut is
    // true.
    auto draw = [&](Shaped& part, const DynamicColor& color, int x, int y, int room, bool cut) {
        // A text that fits keeps the layout it was measured with rather than
        // being shaped again for a width it does not need. Right to left, the
        // width would move it to the far end, so that one is laid out again.
        if (cut && part.leftToRight && part.width <= room) cut = false;
        // Room can be negative when the detail and gap exceed the width. It is held at 0, since
        // Pango takes a negative width as no limit at all.
        const int laid = cut ? std::max(room, 0) : -1;
        // Setting a width makes Pango lay the text out again, so it is skipped when the layout
        // already has this one.
        if (part.laidWidth != laid) {
            pango_layout_set_ellipsize(part.layout->gobj(), cut ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
            pango_layout_set_width(part.layout->gobj(), cut ? laid * PANGO_SCALE : -1);
            part.laidWidth = laid;
        }
        int drawn = 0, tall = 0;
        // Measured again because an ellipsized text is no longer as wide as the cached width.
        part.layout->get_pixel_size(drawn, tall);
        // For a detail 40 wide in 176, x is 136; mirrored, it lands at 176 - 136 - 40 = 0.
        const int left = rtl ? width - x - drawn : x;
        gtk_snapshot_save(s);
        graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(left), static_cast<float>(y));
        gtk_snapshot_translate(s, &at);
        const GdkRGBA rgba = VeruDrawing::gdk(color.resolve(scheme));
        gtk_snapshot_append_layout(s, part.layout->gobj(), &rgba);
        gtk_snapshot_restore(s);
    };

    if (place_ == DetailPlace::trailing) {
        const int detailWidth = detail ? detail->width : 0;
        // In a width of 176, a detail 40 wide leaves the title 136 - kGap.
        const int titleRoom = width - (detail ? detailWidth + kGap : 0);
        draw(title, title_.color, 0, (height - title.height) / 2, titleRoom, true);
        if (detail) draw(*detail, detail_.color, width - detailWidth, (height - detail->height) / 2, 0, false);
        return;
    }
    const int block = title.height + (detail ? detail->height : 0);
    // The two lines are centred as one block: 17 + 14 in a height of 40 gives a top of 4, with the
    // detail at 21.
    const int top = (height - block) / 2;
    draw(title, title_.color, 0, top, width, true);
    if (detail) draw(*detail, detail_.color, 0, top + title.height, width, true);
}

}  // namespace quarn
