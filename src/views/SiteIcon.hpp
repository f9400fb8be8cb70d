#pragma once

#include "app/RemoteImageSource.hpp"
#include "design/components/VeruBin.hpp"

#include <optional>
#include <string>

namespace quarn {

class RemoteImage;
class VeruGlyphTile;

// The square icon of a web site: its remote image fitted in, or a lettered tile
// (first character of the fallback, 0.55 × size, on the secondary colour at 20 %)
// while there is none; clipped to radius 0.22 × size, hidden from accessibility.
class SiteIcon : public VeruBin {
public:
    SiteIcon(std::optional<std::string> url, std::string fallback, double size, RemoteImageSource* source = nullptr);

    // The remote image; none without an address (the tile is then all there is).
    RemoteImage* image() { return image_; }
    bool showsImage() const;
    VeruGlyphTile& placeholder() { return *tile_; }
    double size() const { return size_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double size_;
    VeruGlyphTile* tile_;
    RemoteImage* image_ = nullptr;
};

}  // namespace quarn
