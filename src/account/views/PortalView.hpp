#pragma once

#include "base/Dates.hpp"
#include "design/MotionPolicy.hpp"
#include "design/VeruTransition.hpp"
#include "windows/PortalHost.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quarn {

class TransitionSlot;

class HandoffBanner;
class PortalDeviceCard;
class SyncStatusLine;
class VeruEmptyState;
class VeruIconButton;

// The account's other devices over the window: the hand-offs sent here, one
// card per device with its tabs, and sending this window's tabs. It keeps no
// data: every update brings fresh lists and a fresh host, and it acts only
// through the host. Which cards are expanded lasts as long as the view.
class PortalView : public Gtk::Box {
public:
    using Clock = std::function<Date()>;

    // What one step may make, in units of a banner's cost; more follows on idle, a
    // step after each frame. A card (header, tab rows, menu) costs more than a banner
    // to build and measure, so a step makes 6 banners or 4 cards: fewer cards would
    // no longer fill a window's sight in the first step.
    static constexpr size_t kBannerCost = 2;
    static constexpr size_t kCardCost = 3;
    static constexpr size_t kStepBudget = 12;
    static constexpr size_t kBannersPerStep = kStepBudget / kBannerCost;
    static constexpr size_t kCardsPerStep = kStepBudget / kCardCost;

    PortalView(std::vector<PortalDevice> devices, std::vector<HandoffItem> handoffs, PortalHost host,
               Clock now = nullptr);
    ~PortalView() override { cancelNextStep(); }

    // Shows fresh lists and state; the expanded cards stay expanded.
    void update(std::vector<PortalDevice> devices, std::vector<HandoffItem> handoffs, PortalHost host);

    const std::set<std::string>& expanded() const { return expanded_; }
    void toggle(const std::string& deviceID);

    Gtk::Button& doneButton() { return *done_; }
    // The header's sync button; null while signed out.
    VeruIconButton* syncButton() const { return syncButton_; }
    SyncStatusLine* statusLine() const { return status_; }
    // The empty state shown instead of the lists, if any.
    VeruEmptyState* emptyState() const { return empty_; }
    // The cards made so far, in order (the last ones of a long list follow on idle).
    std::vector<PortalDeviceCard*> cards() const { return cards_; }
    Gtk::Button* sendButton() const { return send_; }

    // How a hand-off banner enters and leaves: a fade only under reduced motion.
    static VeruTransition handoffTransition(const MotionPolicy& policy);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    // A banner or card as last built, kept while what it shows stays the same:
    // most rebuilds (every sync request asks for one) change nothing.
    struct ShownBanner {
        HandoffItem item;
        std::string sentAgo;
        HandoffBanner* widget;
        TransitionSlot* slot;  // the banner's place in the column, where it enters and leaves
    };
    struct ShownCard {
        PortalDevice device;
        bool isExpanded;
        bool canSend;
        std::string seen;
        PortalDeviceCard* widget;
    };

    void rebuild();
    void queueNextStep();
    void cancelNextStep();
    // `continuing`: a later step of the same lists, making what the earlier ones left.
    void rebuildLists(Date drawnAt, bool continuing);
    // A banner's slot whose banner was withdrawn: it stays while the banner leaves.
    void letLeave(TransitionSlot& slot);
    void dropLists();
    Date now() const { return clock_ ? clock_() : std::chrono::system_clock::now(); }

    std::vector<PortalDevice> devices_;
    std::vector<HandoffItem> handoffs_;
    // The hand-offs of the list before the latest update: the others are new to it.
    std::set<std::string> listedBefore_;
    PortalHost host_;
    Clock clock_;
    std::set<std::string> expanded_;
    // What banners, cards and rows call: the current host's callbacks.
    PortalHost forwarding_;

    Gtk::Box* header_ = nullptr;
    Gtk::Box* titles_ = nullptr;
    Gtk::Box* body_ = nullptr;
    Gtk::Button* done_ = nullptr;
    VeruIconButton* syncButton_ = nullptr;
    SyncStatusLine* status_ = nullptr;
    VeruEmptyState* empty_ = nullptr;
    Gtk::Button* send_ = nullptr;
    Gtk::ScrolledWindow* scroller_ = nullptr;
    Gtk::Box* column_ = nullptr;
    std::map<std::string, ShownBanner> banners_;
    std::set<Gtk::Widget*> leaving_;
    std::map<std::string, ShownCard> shownCards_;
    guint stepTick_ = 0;  // waiting for the frame before the next step
    sigc::connection nextStep_;
    std::vector<PortalDeviceCard*> cards_;
};

}  // namespace quarn
