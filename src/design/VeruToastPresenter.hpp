#pragma once

#include "base/Property.hpp"
#include "base/Scheduler.hpp"
#include "design/CancellableDelay.hpp"
#include "design/VeruToastMessage.hpp"

#include <sigc++/connection.h>

#include <functional>
#include <optional>
#include <string>

namespace quarn {

// The timing of a toast bound to a message owned by someone else (the window state).
// Every new message is announced once and gets its own full duration, after which it
// is cleared unless it has been replaced meanwhile; the same message set again keeps
// its timer. A click clears at once. Clearing is done inside an animation
// transaction: `standard` when the time is up, `quick` on a click.
class VeruToastPresenter {
public:
    using Message = std::optional<VeruToastMessage>;
    using Announce = std::function<void(const std::string& text)>;

    static constexpr double defaultDuration = 3.5;

    // `message` must outlive the presenter.
    VeruToastPresenter(Property<Message>& message, Scheduler& scheduler, double durationSeconds, Announce announce);
    // The card leaves: the timer stops, and a message still showing is cleared at once.
    ~VeruToastPresenter();

    VeruToastPresenter(const VeruToastPresenter&) = delete;
    VeruToastPresenter& operator=(const VeruToastPresenter&) = delete;

    void click();
    bool isWaiting() const { return delay_.isWaiting(); }

private:
    void begin(const Message& message);

    Property<Message>& message_;
    Scheduler::Duration duration_;
    Announce announce_;
    Message timed_;  // the message the running timer is for
    CancellableDelay delay_;
    sigc::connection connection_;
};

}  // namespace quarn
