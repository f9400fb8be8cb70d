/*
 * Drives a toast presenter through a message property and a scheduler advanced by hand, so
 * durations are checked to the millisecond without waiting. Setting the property makes the
 * presenter announce the text and start a timer. The timer, a click, the owner or the presenter's
 * destruction then empties the property again. An observer in the fixture records the animation
 * token current at each clearing, which tells a timed clearing from a clicked one.
 */
#include "design/AnimationTransaction.hpp"
#include "design/VeruToastPresenter.hpp"
#include "support/ManualScheduler.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace quarn;
using namespace std::chrono_literals;
using Message = VeruToastPresenter::Message;

namespace {

struct ToastFixture : ::testing::Test {
    test::ManualScheduler scheduler;
    Property<Message> message;
    std::vector<std::string> announced;
    std::vector<std::optional<MotionToken>> clearedWith;  // the transaction of each clearing
    // Declared last and so destroyed first: its destruction can clear the message, which runs the
    // observer and needs the property and lists above alive.
    std::unique_ptr<VeruToastPresenter> toast;

    ToastFixture() {
        message.observe([this](const Message& m) {
            if (m) return;
            const auto* t = AnimationTransaction::current();
            // Outside a transaction there is no current one, so the clearing is recorded as an
            // empty token instead of being skipped.
            clearedWith.push_back(t ? t->token : std::nullopt);
        });
        toast = std::make_unique<VeruToastPresenter>(message, scheduler, 3.5,
                                                     [this](const std::string& text) { announced.push_back(text); });
    }
};

}  // namespace

TEST_F(ToastFixture, ClearsAfterItsDurationWithTheStandardMotion) {
    message = VeruToastMessage("Added to Reading List");
    EXPECT_EQ(announced, std::vector<std::string>{"Added to Reading List"});
    scheduler.advance(3499ms);
    EXPECT_TRUE(message.get());
    scheduler.advance(1ms);
    EXPECT_FALSE(message.get());
    EXPECT_EQ(clearedWith, std::vector<std::optional<MotionToken>>{MotionToken::standard});
    EXPECT_FALSE(toast->isWaiting());
}

TEST_F(ToastFixture, ANewerMessageGetsItsOwnFullDurationAndTheSameOneKeepsItsTimer) {
    message = VeruToastMessage("First");
    scheduler.advance(1s);
    message = VeruToastMessage("Second");  // replaces the first at once
    // The clock now stands at 4 s: past 3.5 s, where the first would end, but short of 1 + 3.5 =
    // 4.5 s, where the second does.
    scheduler.advance(3s);                 // the first's time has passed: nothing happens
    EXPECT_EQ(message.get()->text, "Second");
    scheduler.advance(500ms);
    EXPECT_FALSE(message.get()) << "3.5 s from its own arrival";

    message = VeruToastMessage("Again");
    scheduler.advance(2s);
    message = VeruToastMessage("Again");  // the same message: no new timer
    // 2 s + 1.5 s is 3.5 s after the first "Again"; a restarted timer would keep it up until 5.5
    // s.
    scheduler.advance(1500ms);
    EXPECT_FALSE(message.get());
    EXPECT_EQ(announced, (std::vector<std::string>{"First", "Second", "Again"}));

    message = VeruToastMessage("");  // an empty but present text is a toast too
    EXPECT_EQ(announced.back(), "");
    EXPECT_TRUE(toast->isWaiting());
}

TEST_F(ToastFixture, AClickClearsAtOnceWithTheQuickMotion) {
    message = VeruToastMessage::failure("Nicht gespeichert");
    scheduler.advance(1s);
    toast->click();
    EXPECT_FALSE(message.get());
    EXPECT_EQ(clearedWith, std::vector<std::optional<MotionToken>>{MotionToken::quick});
    // Passes the 3.5 s mark of the original timer; a second entry would mean the click had left it
    // running.
    scheduler.advance(5s);
    EXPECT_EQ(clearedWith.size(), 1u);
}

TEST_F(ToastFixture, TheOwnerClearingItStopsTheTimer) {
    message = VeruToastMessage("Saved");
    message = std::nullopt;
    EXPECT_FALSE(toast->isWaiting());
    message = VeruToastMessage("Saved");  // shown anew: announced again, full duration
    scheduler.advance(3499ms);
    EXPECT_TRUE(message.get());
    EXPECT_EQ(announced.size(), 2u);
}

TEST_F(ToastFixture, LeavingTheScreenClearsAMessageStillShowing) {
    message = VeruToastMessage("Saved");
    toast.reset();
    EXPECT_FALSE(message.get());

    // Without a running timer, going away touches nothing.
    Property<Message> other{VeruToastMessage("kept")};
    {
        // The property is already filled when this presenter is made, and its message is still
        // timed. Without an announcer, showing and clearing work the same.
        VeruToastPresenter presenter(other, scheduler, 0.5, nullptr);
        scheduler.advance(500ms);
        EXPECT_FALSE(other.get());
        other = VeruToastMessage("late");
        other = std::nullopt;
    }
    EXPECT_FALSE(other.get());
}
