#pragma once

#include "base/Property.hpp"
#include "base/Scheduler.hpp"
#include "design/VeruToastPresenter.hpp"
#include "design/VeruTransition.hpp"
#include "design/components/VeruBin.hpp"

#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>

namespace quarn {

class TransitionSlot;
class VeruSurface;
class VeruSymbolView;

// A short message on a floating card, bound to a message owned by someone else (the
// window state): setting it shows the card, clearing it removes it, and the toast
// clears it itself after its duration or on a click (see VeruToastPresenter). The
// card slides in from its edge (fades only under reduced motion) with `spring`.
class VeruToast : public VeruBin {
public:
    using Edge = VeruTransition::Edge;
    using Message = VeruToastPresenter::Message;

    // `message` must outlive the toast; the scheduler times the duration.
    VeruToast(quarn::Property<Message>& message, Edge edge, double durationSeconds, Scheduler& scheduler);
    // With the GLib main loop's scheduler.
    VeruToast(quarn::Property<Message>& message, Edge edge, double durationSeconds);
    ~VeruToast() override;

    bool isShowing() const;
    Gtk::Widget& card();
    Gtk::Label& textLabel() { return *text_; }
    VeruSymbolView& symbol() { return *symbol_; }
    // The text announced last to assistive technologies.
    const std::string& lastAnnouncement() const { return announced_; }

private:
    void show(const Message& message);

    quarn::Property<Message>& message_;
    Edge edge_;
    TransitionSlot* slot_;
    VeruSurface* card_;
    VeruSymbolView* symbol_;
    Gtk::Label* text_;
    Glib::RefPtr<Gtk::GestureClick> click_;
    std::string announced_;
    sigc::connection connection_;
    std::unique_ptr<VeruToastPresenter> presenter_;
};

}  // namespace quarn
