/*
 * Checks how a PeekModel moves between phases as its load is started, answered, cancelled or
 * abandoned. A fake source records each call and answers only when the test says so, by the index
 * of the call, so every order of events can be set up without a network or waiting. Observers on
 * the model's state show which changes were announced.
 */
#include "peek/PeekModel.hpp"

#include "design/AnimationTransaction.hpp"
#include "support/peek/FakeLinkPreviewSource.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using quarn::test::FakeLinkPreviewSource;
using Phase = PeekModel::Phase;

namespace {

// Only for literals known to parse, since the result is used unchecked.
Url url(const char* text) { return *Url::parse(text); }

LinkPreview preview(const char* title) {
    return LinkPreview{url("https://a.example/"), url("https://a.example/"), title, "", "", std::nullopt, "",
                       LinkPreview::Content::page};
}

struct PeekModelTest : ::testing::Test {
    FakeLinkPreviewSource loader;
    std::shared_ptr<PeekModel> model = PeekModel::create(url("https://a.example/"), "A");
    // Stays empty until the state changes, because observing does not report the present state.
    std::vector<Phase> heard;  // every change observers were told of

    PeekModelTest() {
        model->state.observe([this](const PeekModel::State& state) { heard.push_back(state.phase); });
    }
};

}  // namespace

TEST_F(PeekModelTest, LoadsOnceWithTheGivenFlags) {
    EXPECT_EQ(model->state().phase, Phase::loading);
    EXPECT_FALSE(model->task().isValid());
    model->load(loader, true, false);
    // The flags differ from the first call's, so the checks below show which call went through:
    // the second is ignored, not merged or queued.
    model->load(loader, false, true);
    ASSERT_EQ(loader.calls.size(), 1u);
    EXPECT_EQ(loader.calls[0].url, url("https://a.example/"));
    EXPECT_TRUE(loader.calls[0].skipCache);
    EXPECT_FALSE(loader.calls[0].allowLocal);
    EXPECT_TRUE(model->task().isValid());
}

// What each answer makes of the state, with the load running or cancelled.
TEST_F(PeekModelTest, AnswersWhileRunningAndAfterCancel) {
    // A cancel drops a success or a failure, but a refusal still takes effect.
    struct Case {
        const char* name;
        bool cancelled;
        LinkPreviewSource::Result answer;
        Phase expected;
    };
    const std::vector<Case> cases = {
        {"success", false, preview("Title"), Phase::loaded},
        {"refusal", false, std::unexpected(LinkPreviewError::notAllowed), Phase::refused},
        {"failure", false, std::unexpected(LinkPreviewError::failed), Phase::failed},
        {"success after cancel", true, preview("Title"), Phase::loading},
        {"refusal after cancel", true, std::unexpected(LinkPreviewError::notAllowed), Phase::refused},
        {"failure after cancel", true, std::unexpected(LinkPreviewError::failed), Phase::loading},
    };
    for (const auto& c : cases) {
        // A new source and model for each case, so the answer belongs to call 0 and the count
        // starts at zero.
        FakeLinkPreviewSource source;
        auto m = PeekModel::create(url("https://a.example/"), "A");
        int changes = 0;
        m->state.observe([&](const PeekModel::State&) { ++changes; });
        m->load(source, false, false);
        if (c.cancelled) m->task().cancel();
        source.answer(0, c.answer);
        EXPECT_EQ(m->state().phase, c.expected) << c.name;
        // Loading is also the starting phase, so expecting it means that no change was announced.
        EXPECT_EQ(changes, c.expected == Phase::loading ? 0 : 1) << c.name;
        if (c.expected == Phase::loaded) EXPECT_EQ(m->state().preview->title, "Title") << c.name;
    }
}

TEST_F(PeekModelTest, TheLoadedPreviewArrivesInAnAnimation) {
    model->load(loader, false, false);
    std::optional<MotionToken> token;
    model->state.observe([&](const PeekModel::State&) {
        // Read inside the observer, while the change is being announced, as the transaction is
        // current only around it.
        if (auto* transaction = AnimationTransaction::current()) token = transaction->token;
    });
    loader.answer(0, preview("Title"));
    EXPECT_EQ(token, MotionToken::standard);
}

TEST_F(PeekModelTest, AModelReleasedWhileLoadingIsLeftAlone) {
    model->load(loader, false, false);
    std::weak_ptr<PeekModel> weak = model;
    // The fixture held the only strong reference, so the model must be gone here although its load
    // is still unanswered.
    model.reset();
    EXPECT_TRUE(weak.expired()) << "the load holds the model weakly";
    loader.answer(0, std::unexpected(LinkPreviewError::notAllowed));  // finds no model, sets nothing
    EXPECT_TRUE(heard.empty());
}
