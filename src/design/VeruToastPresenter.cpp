/*
 * Runs a toast's lifetime off the message property: the observer and the constructor both feed
 * begin(), which restarts the delay, and the delay or click() clears the property, which leads
 * back into begin() with an empty message.
 */
#include "design/VeruToastPresenter.hpp"

#include "design/AnimationTransaction.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

VeruToastPresenter::VeruToastPresenter(Property<Message>& message, Scheduler& scheduler, double durationSeconds,
                                       Announce announce)
    : message_(message),
      duration_(toSchedulerDuration(std::chrono::duration<double>(std::max(0.0, durationSeconds)))),
      announce_(std::move(announce)),
      delay_(scheduler, CancellableDelay::OnCancel::neverRuns) {
    connection_ = message_.observe([this](const Message& m) { begin(m); });
    // A message already set when the presenter is built is announced and timed too.
    begin(message_.get());
}

VeruToastPresenter::~VeruToastPresenter() {
    // Disconnecting first keeps the clearing below from reaching begin() in a half-destroyed
    // presenter.
    connection_.disconnect();
    // Read before cancel(), which ends the waiting.
    const bool running = delay_.isWaiting();
    delay_.cancel();
    if (running && message_.get() == timed_) message_.set(std::nullopt);
}

void VeruToastPresenter::begin(const Message& message) {
    delay_.cancel();  // a replaced message's timer would find another message: drop it
    timed_ = message;
    if (!message) return;
    if (announce_) announce_(message->text);
    delay_.start(duration_, [this] {
        if (message_.get() != timed_) return;
        withAnimation(MotionToken::standard, [this] { message_.set(std::nullopt); });
    });
}

void VeruToastPresenter::click() {
    if (!message_.get()) return;
    withAnimation(MotionToken::quick, [this] { message_.set(std::nullopt); });
}

}  // namespace quarn
