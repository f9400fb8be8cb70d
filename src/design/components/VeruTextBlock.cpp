#include "design/components/VeruTextBlock.hpp"

#include <gtkmm/stylecontext.h>

#include <cmath>

namespace quarn {

VeruTextBlock::VeruTextBlock(std::string text, const VeruText::Font& font, VeruText::Style style, int lines)
    : Glib::ObjectBase("QuarnVeruTextBlock"), text_(std::move(text)), font_(font), lines_(lines) {
    VeruText::setStyle(*this, style);
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_LABEL, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text_.c_str(), -1);
}

void VeruTextBlock::showWhole() {
    if (lines_ != 1 || whole_) return;
    whole_ = true;
    queue_resize();
}

void VeruTextBlock::setFixedColor(const Rgba& color) {
    fixedColor_ = color;
    queue_draw();
}

Pango::Layout& VeruTextBlock::layoutAt(int width) const {
    if (!layout_) {
        layout_ = const_cast<VeruTextBlock*>(this)->create_pango_layout(text_);
        PangoAttrList* attrs = VeruText::attributes(font_);
        pango_layout_set_attributes(layout_->gobj(), attrs);
        pango_attr_list_unref(attrs);
        PangoLayout* l = layout_->gobj();
        if (lines_ == 1) {
            pango_layout_set_single_paragraph_mode(l, TRUE);
        } else {
            pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        }
        if (lines_ > 0) {
            pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
            pango_layout_set_height(l, -lines_);
        }
        serial_ = pango_context_get_serial(layout_->get_context()->gobj());
    } else if (const guint serial = pango_context_get_serial(layout_->get_context()->gobj()); serial != serial_) {
        // New font settings or resolution since it was shaped.
        layout_->context_changed();
        serial_ = pango_context_get_serial(layout_->get_context()->gobj());
        laidWidth_ = -2;
        naturalWidth_ = -1;
    }
    if (laidWidth_ != width) {
        pango_layout_set_width(layout_->gobj(), width < 0 ? -1 : width * PANGO_SCALE);
        laidWidth_ = width;
    }
    return *layout_;
}

Gtk::SizeRequestMode VeruTextBlock::get_request_mode_vfunc() const {
    // One line is one line high at any width.
    return lines_ == 1 ? Gtk::SizeRequestMode::CONSTANT_SIZE : Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

int VeruTextBlock::naturalWidth() const {
    if (naturalWidth_ < 0) {
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layoutAt(-1).gobj(), nullptr, &logical);
        naturalWidth_ = logical.width;
    }
    return naturalWidth_;
}

void VeruTextBlock::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                  int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // It wraps or cuts to any width, unless shown whole; naturally it is one unbroken line.
        natural = naturalWidth();
        minimum = whole_ ? natural : 0;
        return;
    }
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layoutAt(forSize < 0 || lines_ == 1 ? -1 : forSize).gobj(), nullptr, &logical);
    minimum = natural = logical.height;
}

void VeruTextBlock::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // A line that fits is drawn as first shaped: laying it out again at a width would shape it again.
    const bool whole = lines_ == 1 && naturalWidth() <= get_width();
    Pango::Layout& layout = layoutAt(whole ? -1 : get_width());
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout.gobj(), nullptr, &logical);
    // Where a left-aligned label puts it: at the leading edge, centred in any extra height.
    // A whole line is centred as a label of xalign 0.5 centres it.
    const bool rtl = get_direction() == Gtk::TextDirection::RTL;
    const int x = (whole_ ? static_cast<int>(std::floor((get_width() - logical.width) * 0.5))
                   : rtl  ? get_width() - logical.width
                          : 0) -
                  logical.x;
    const int y = static_cast<int>(std::floor((get_height() - logical.height) * 0.5)) - logical.y;
    GdkRGBA color;
    if (fixedColor_) {
        color = {static_cast<float>(fixedColor_->red), static_cast<float>(fixedColor_->green),
                 static_cast<float>(fixedColor_->blue), static_cast<float>(fixedColor_->alpha)};
    } else {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(gobj())), &color);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    GtkSnapshot* s = snapshot->gobj();
    gtk_snapshot_save(s);
    graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    gtk_snapshot_translate(s, &at);
    gtk_snapshot_append_layout(s, layout.gobj(), &color);
    gtk_snapshot_restore(s);
}

}  // namespace quarn
