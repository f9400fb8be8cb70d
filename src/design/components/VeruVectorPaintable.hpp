#pragma once

#include "design/VectorImage.hpp"

#include <gdkmm/paintable.h>
#include <glibmm/object.h>

#include <string>

namespace quarn {

// A vector drawing in its own paint as a paintable, sharp at any size and scale:
// for pictures shown through GTK's image widgets (which add their CSS icon shadow).
// The interface comes first among the bases: it must be added before the class is made.
class VeruVectorPaintable : public Gdk::Paintable, public Glib::Object {
public:
    static Glib::RefPtr<VeruVectorPaintable> create(VectorImage image);
    // The drawing of an SVG file in the program's resources; nothing when it is
    // missing or cannot be read (reported).
    static Glib::RefPtr<VeruVectorPaintable> fromResource(const std::string& path);

    const VectorImage& image() const { return image_; }

protected:
    explicit VeruVectorPaintable(VectorImage image);

    void snapshot_vfunc(const Glib::RefPtr<Gdk::Snapshot>& snapshot, double width, double height) override;
    Flags get_flags_vfunc() const override;
    int get_intrinsic_width_vfunc() const override;
    int get_intrinsic_height_vfunc() const override;

private:
    VectorImage image_;
};

}  // namespace quarn
