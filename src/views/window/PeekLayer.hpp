#pragma once

#include "base/Rect.hpp"
#include "design/PeekLayerRules.hpp"

#include <gtkmm/widget.h>

#include <memory>
#include <vector>

namespace quarn {

class AppEnvironment;
class BrowserTab;
class BrowserWindowState;
class PeekCard;
class PeekModel;
class RemoteImageSource;
class TransitionSlot;

// The transparent layer over a tab's web view that opens and closes the window's
// peek as the pointer rests on links, and draws the open peek's card beside its
// link while the tab is the selected one. Only the card takes pointer input: the
// rest of the layer lets every click and hover through to the page.
class PeekLayer : public Gtk::Widget {
public:
    static constexpr double cardWidth = 340;
    static constexpr double cardRadius = 18;

    PeekLayer(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state, AppEnvironment& environment);
    ~PeekLayer() override;

    // The card on screen (not one that is leaving), for tests.
    PeekCard* card() const;
    bool overCard() const { return rules_.overCard(); }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    bool contains_vfunc(double x, double y) const override;

private:
    // One card in its slot, placed by the link it was opened for; it stays until
    // its exit has finished.
    struct Entry {
        TransitionSlot* slot;
        Rect unitRect;
        std::shared_ptr<RemoteImageSource> images;  // outlives the card
        PeekCard* card;
    };

    bool isSelected() const;
    void hoverChanged();
    void selectionChanged();
    void refresh();
    void dismiss(Entry& entry);
    void dropFinished();
    void releaseCards();

    std::shared_ptr<BrowserTab> tab_;
    BrowserWindowState& state_;
    AppEnvironment& environment_;
    PeekHoverRules rules_;
    std::shared_ptr<PeekModel> shownModel_;
    std::vector<Entry> entries_;  // the last one is the shown card unless it is leaving
    bool showing_ = false;
};

}  // namespace quarn
