#pragma once

#include "design/DynamicColor.hpp"
#include "design/components/VeruBin.hpp"

#include <string>

namespace quarn::portal {

// The symbol of a device's platform: a computer for "macos" and "linux", a
// tablet for "ipados", a phone for anything else.
std::string platformSymbol(const std::string& platform);

// A round dot of one colour, `size` points across.
class Dot : public VeruBin {
public:
    Dot(DynamicColor color, int size);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    DynamicColor color_;
};

// Its child at most `maxWidth` wide, at the leading edge.
class MaxWidth : public VeruBin {
public:
    explicit MaxWidth(int maxWidth);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    int maxWidth_;
};

}  // namespace quarn::portal
