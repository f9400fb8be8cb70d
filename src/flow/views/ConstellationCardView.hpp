#pragma once

#include "design/components/VeruNodePicture.hpp"
#include "design/components/VeruSiteGlyph.hpp"
#include "flow/ConstellationController.hpp"
#include "flow/ConstellationItem.hpp"

#include <gdkmm/texture.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>

namespace quarn {

// One tab on the constellation: the full card (picture area above a title bar)
// or the compact row, always in the dark scheme, with the marks of the current,
// picked, cursor and dimmed states. Hovering a full card shows its close button.
// Assistive technologies see one button (title, then group or site) with the
// actions "card.open" and "card.close-tab"; the close button is hidden
// from them.
class ConstellationCardView : public Gtk::Widget {
public:
    ConstellationCardView(ConstellationItem item, ConstellationMap::CardSize size, std::function<void()> onOpen,
                          std::function<void()> onClose);
    ~ConstellationCardView() override;

    void setItem(ConstellationItem item);
    void setSize(ConstellationMap::CardSize size);
    void setState(const ConstellationController::Card& card);
    // The scale a lightweight card's picture is painted for: its scale at rest, so
    // that an entrance growing it draws the one picture scaled.
    void setPictureScale(double scale);
    // The page picture (full card only) and the site icon; none draws the fallbacks.
    void setImages(Glib::RefPtr<Gdk::Texture> thumbnail, Glib::RefPtr<Gdk::Texture> icon);
    bool hasThumbnail() const { return static_cast<bool>(thumbnail_); }

    const ConstellationItem& item() const { return item_; }
    const ConstellationController::Card& state() const { return state_; }
    bool isHovering() const { return hovering_; }
    bool showsCloseButton() const;
    // None until the close button first shows.
    Gtk::Button* closeButton() { return close_; }
    // The drawn size: the full card, or a 30-point row as wide.
    int drawnWidth() const;
    int drawnHeight() const;

    // What a lightweight card draws: its picture on screen (the image's device
    // scale is the screen's). None while the card draws itself in full.
    const VeruNodePicture* picture() const { return picture_ ? &picture_ : nullptr; }
    // Paints that picture now, for a card placed but not yet showing, so that
    // the frame it first shows on only copies it; whether it painted one.
    bool preparePicture();

    // The text the site glyph takes its letter from.
    static std::string siteLabel(const ConstellationItem& item);
    // The site glyph of the title bar or compact row, and the larger one centred
    // in a full card's picture area while there is no page picture (none until needed).
    VeruSiteGlyph& glyph() { return *glyph_; }
    VeruSiteGlyph* pictureGlyph() { return pictureGlyph_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void setHovering(bool hovering);
    void syncCloseButton();
    void syncAccessibility();
    void syncGlyphs();
    Cairo::RefPtr<Cairo::Context> cairoNode(GtkSnapshot* snapshot) const;
    double pictureFactor() const;
    bool paintPicture();
    void draw(GtkSnapshot* snapshot);

    ConstellationItem item_;
    ConstellationMap::CardSize size_;
    ConstellationController::Card state_;
    bool hovering_ = false;
    bool initialised_ = false;
    VeruNodePicture picture_;
    double pictureScale_ = 0;
    // Something drawn changed since the picture was painted.
    bool pictureStale_ = true;
    Glib::RefPtr<Gdk::Texture> thumbnail_;
    Glib::RefPtr<Gdk::Texture> icon_;
    std::function<void()> onClose_;
    Gtk::Button* close_ = nullptr;
    VeruSiteGlyph* glyph_;
    VeruSiteGlyph* pictureGlyph_ = nullptr;
    Glib::RefPtr<Gtk::EventControllerMotion> motion_;
};

}  // namespace quarn
