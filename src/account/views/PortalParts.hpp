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


}  // namespace quarn::portal
