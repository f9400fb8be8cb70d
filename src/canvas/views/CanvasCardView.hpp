#pragma once

#include "canvas/CanvasCard.hpp"
#include "canvas/CanvasCardActions.hpp"
#include "canvas/CanvasCardDrag.hpp"
#include "design/AnimatedValue.hpp"
#include "design/components/Animator.hpp"
#include "design/components/VeruNodePicture.hpp"

#include <gtkmm/box.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/textview.h>
#include <gtkmm/widget.h>
#include <giomm/simpleactiongroup.h>
#include <sigc++/connection.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace quarn {

class CanvasController;
class VeruSurface;

// One card of a board: drawn by kind on a panel surface, with the note editor
// in place, clicks, a drag that snaps along guides, and the context menu.
// Keeps no board data: every change goes through the controller.
class CanvasCardView : public Gtk::Widget {
public:
    using Opener = CanvasCardActions::Opener;
    // The corner radius of a card at scale 1.
    static constexpr double radius = 14;

    CanvasCardView(CanvasCard card, CanvasController& controller, Opener open, double scale, bool isDimmed,
                   std::optional<std::filesystem::path> image);
    ~CanvasCardView() override;

    // The card as the board now holds it; the content is rebuilt only when
    // what it shows changed, so an open editor keeps its cursor.
    void setCard(const CanvasCard& card, std::optional<std::filesystem::path> image);
    void setScale(double scale);
    // The scale the card's picture is painted for; 0 (the default, as in a list)
    // draws the card in full every time. A board showing many cards keeps the
    // scale through a zoom, so that a zoom frame shows each picture scaled.
    void setPictureScale(double scale);
    double pictureScale() const { return pictureScale_; }
    // The picture the card last drew, if it drew one; and how many it painted.
    const VeruNodePicture* picture() const { return picture_ ? &picture_ : nullptr; }
    size_t picturesPainted() const { return picturesPainted_; }
    void setDimmed(bool isDimmed);
    bool isDimmed() const { return dimmed_; }
    // Whether a drag moves the card (on the surface) or does nothing (in a list).
    void setDraggable(bool draggable);

    const CanvasCard& card() const { return card_; }
    bool isDragging() const { return drag_.isDragging(); }
    bool isEditing() const;
    bool isHovering() const { return hovering_; }
    // Whether the primary button is held down on the card.
    bool isPressed() const { return click_->is_active(); }
    double hoverScale() const { return hoverScale_.valueAt(Animator::now())[0]; }
    // The note editor while the card is being edited.
    Gtk::TextView* editor() { return editor_; }
    VeruSurface& surface() { return *surface_; }
    // The context menu as shown on a secondary click (built then).
    Gtk::PopoverMenu* menu() { return menu_; }
    void openMenu();

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void rebuild();
    Gtk::Widget& buildText();
    Gtk::Widget& buildImage();
    Gtk::Widget& buildLink();
    void refreshState();
    void setHovering(bool hovering);

    CanvasCard card_;
    CanvasController& controller_;
    Opener open_;
    double scale_;
    double pictureScale_ = 0;
    VeruNodePicture picture_;
    GskRenderNode* pictured_ = nullptr;  // the content node the picture shows (a reference)
    size_t picturesPainted_ = 0;
    bool dimmed_;
    std::optional<std::filesystem::path> image_;
    bool shownEditing_ = false;

    VeruSurface* surface_ = nullptr;
    Gtk::TextView* editor_ = nullptr;
    Gtk::PopoverMenu* menu_ = nullptr;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gtk::GestureClick> click_;
    Glib::RefPtr<Gtk::GestureClick> secondary_;
    Glib::RefPtr<Gtk::GestureDrag> dragGesture_;
    CanvasCardDrag drag_;
    bool dragStarted_ = false;
    bool hovering_ = false;
    bool writingText_ = false;
    AnimatedValue<1> hoverScale_{{1.0}};
    Animator animator_;
    sigc::connection selectionConnection_, editingConnection_, connectingConnection_;
};

}  // namespace quarn
