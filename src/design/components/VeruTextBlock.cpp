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

Glib::RefPtr<Pango::Layout> VeruTextBlock::makeLayout() const {
    auto layout = const_cast<VeruTextBlock*>(this)->create_pango_layout(text_);
    PangoAttrList* attrs = VeruText::attributes(font_);
    PangoLayout* l = layout->gobj();
    pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);
    if (lines_ == 1) {
        pango_layout_set_single_paragraph_mode(l, TRUE);
    } else {
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    }
    if (lines_ > 0) {
        pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
        pango_layout_set_height(l, -lines_);
    }
    return layout;
}

Pango::Layout& VeruTextBlock::unbounded() const {
    const bool fresh = !unbounded_;
    if (fresh) {
        unbounded_ = makeLayout();
    } else if (pango_context_get_serial(unbounded_->get_context()->gobj()) != serial_) {
        // New font settings or resolution since it was shaped.
        unbounded_->context_changed();
        wrapped_.reset();
    } else {
        return *unbounded_;
    }
    serial_ = pango_context_get_serial(unbounded_->get_context()->gobj());
    PangoRectangle logical;
    pango_layout_get_pixel_extents(unbounded_->gobj(), nullptr, &logical);
    naturalWidth_ = logical.width;
    naturalHeight_ = logical.height;
    wrappedWidth_ = -1;
    heights_.fill({});
    return *unbounded_;
}

bool VeruTextBlock::fits(int width) const {
    unbounded();
    // Pixel extents round outwards, so a width they fit in holds the exact text. The
    // line limit counts lines per paragraph: unbroken, each paragraph is one line.
    return width < 0 || width >= naturalWidth_;
}

Pango::Layout& VeruTextBlock::wrappedAt(int width) const {
    unbounded();
    if (!wrapped_) {
        wrapped_ = makeLayout();
        wrappedWidth_ = -1;
    }
    if (wrappedWidth_ != width) {
        pango_layout_set_width(wrapped_->gobj(), width * PANGO_SCALE);
        wrappedWidth_ = width;
    }
    return *wrapped_;
}

int VeruTextBlock::heightAt(int width) const {
    if (lines_ == 1 || fits(width)) return naturalHeight_;
    for (const auto& kept : heights_)
        if (kept.width == width) return kept.height;
    PangoRectangle logical;
    pango_layout_get_pixel_extents(wrappedAt(width).gobj(), nullptr, &logical);
    heights_[nextHeight_] = {width, logical.height};
    nextHeight_ = (nextHeight_ + 1) % heights_.size();
    return logical.height;
}

Gtk::SizeRequestMode VeruTextBlock::get_request_mode_vfunc() const {
    // One line is one line high at any width.
    return lines_ == 1 ? Gtk::SizeRequestMode::CONSTANT_SIZE : Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void VeruTextBlock::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                  int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    unbounded();
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // It wraps or cuts to any width, unless shown whole; naturally it is one unbroken line.
        natural = naturalWidth_;
        minimum = whole_ ? natural : 0;
        return;
    }
    minimum = natural = heightAt(forSize);
}

void VeruTextBlock::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // Text that fits is drawn as first shaped: laying it out again at a width would shape it again.
    Pango::Layout& layout = fits(get_width()) ? unbounded() : wrappedAt(get_width());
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
