#pragma once

#include "design/AnimatedValue.hpp"
#include "design/CancellableDelay.hpp"
#include "design/components/Animator.hpp"

#include <gtkmm/box.h>

#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class DrawingArea;
class Popover;
}  // namespace Gtk

namespace quarn {

class BrowserWindowState;
class DownloadManager;
class DownloadsList;
class Scheduler;
class VeruIconButton;

// The toolbar's downloads button: active while its popover is open or
// anything downloads (in any window, private ones included), with a ring of
// the overall progress over it and a short pulse when a download starts. Its
// popover lists the downloads and is open exactly while the window's
// `downloadsVisible` is true.
class DownloadsButton : public Gtk::Box {
public:
    static constexpr double kPulseScale = 1.25;

    DownloadsButton(BrowserWindowState& state, DownloadManager& downloads, Scheduler& scheduler);
    ~DownloadsButton() override;

    VeruIconButton& button() { return *button_; }
    Gtk::Popover& popover();
    DownloadsList& list();
    // The ring drawn now (nothing: no ring).
    std::optional<double> ringFraction() const;
    bool showsRing() const;
    // True only for the moment of the start pulse.
    bool pulse() const { return pulse_; }
    // Start pulses so far.
    int pulseCount() const { return pulseCount_; }
    // The scale the control is drawn at now.
    double scale() const;
    const std::string& accessibilityValue() const { return accessibilityValue_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void followItems();
    void refresh();
    void startPulse();
    void drawRing(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

    BrowserWindowState& state_;
    DownloadManager& downloads_;
    VeruIconButton* button_;
    Gtk::DrawingArea* ring_;
    Gtk::Popover* popover_ = nullptr;
    DownloadsList* list_ = nullptr;
    std::string accessibilityValue_;
    bool pulse_ = false;
    int pulseCount_ = 0;
    bool syncingPopover_ = false;
    AnimatedValue<1> scale_{{1.0}};
    Animator animator_;
    CancellableDelay settle_;
    sigc::connection itemsConnection_;
    sigc::connection startConnection_;
    sigc::connection visibleConnection_;
    std::vector<sigc::connection> itemConnections_;
};

}  // namespace quarn
