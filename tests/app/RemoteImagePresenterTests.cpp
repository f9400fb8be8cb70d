/*
 * Checks when the presenter asks for an image, what it shows meanwhile and which events it
 * reports, with no network or timing involved. The presenter asks the fake source for a cached
 * image or a load; the source records each load, and the test completes it by index through
 * finish(). Results come back on two ways that the fixture logs: callbacks for load and failure,
 * and a signal whose flag says whether the new image fades in.
 */
#include "app/RemoteImagePresenter.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace quarn;

namespace {

struct Picture : Image {
    int w, h;
    Picture(int w, int h) : w(w), h(h) {}
    int pixelWidth() const override { return w; }
    int pixelHeight() const override { return h; }
};

// Answers loads when the test says so.
struct FakeSource : RemoteImageSource {
    std::map<std::string, std::shared_ptr<const Image>> cache;
    struct Load {
        std::string url;
        ImageCompletion completion;
        RemoteImageRequest request;
    };
    // In the order they were started and never removed, so an index stays valid for a whole test,
    // even for a cancelled load.
    std::vector<Load> loads;

    std::shared_ptr<const Image> cachedImage(const std::string& url) const override {
        auto it = cache.find(url);
        return it == cache.end() ? nullptr : it->second;
    }
    RemoteImageRequest image(const std::string& url, ImageCompletion completion) override {
        RemoteImageRequest request(std::make_shared<RemoteImageRequest::State>());
        // The stored request and the returned one share a single State, so when the presenter
        // cancels its copy, finish() sees it here.
        loads.push_back({url, std::move(completion), request});
        return request;
    }
    void finish(size_t i, std::shared_ptr<const Image> image) {
        // Keeps the promise of a real source that a cancelled request never completes.
        if (!loads[i].request.isCancelled()) loads[i].completion(std::move(image));
    }
};

struct PresenterFixture : ::testing::Test {
    FakeSource source;
    std::vector<std::string> events;
    RemoteImagePresenter presenter{source, {[this](int w, int h) { events.push_back("load " + std::to_string(w) + "x" + std::to_string(h)); },
                                            [this] { events.push_back("failure"); }}};
    // One entry for each signal, so comparing the whole list also checks that no extra signal was
    // sent.
    std::vector<bool> fades;
    const std::shared_ptr<const Image> icon = std::make_shared<Picture>(32, 16);

    PresenterFixture() {
        presenter.signalImageChanged().connect([this](bool fade) { fades.push_back(fade); });
    }
};

}  // namespace

TEST_F(PresenterFixture, ACachedAddressShowsAtOnceWithoutFade) {
    source.cache["https://a.test/i.png"] = icon;
    presenter.setUrl("https://a.test/i.png");
    EXPECT_EQ(presenter.image(), nullptr) << "nothing loads before the view is on screen";
    presenter.appear();
    EXPECT_EQ(presenter.image(), icon);
    EXPECT_EQ(fades, std::vector<bool>{false});
    EXPECT_EQ(events, std::vector<std::string>{"load 32x16"});
    EXPECT_TRUE(source.loads.empty());
}

TEST_F(PresenterFixture, ALoadFadesInOrFailsOnce) {
    presenter.appear();
    presenter.setUrl("https://a.test/i.png");
    ASSERT_EQ(source.loads.size(), 1u);
    EXPECT_TRUE(presenter.isLoading());
    EXPECT_EQ(presenter.image(), nullptr);
    source.finish(0, icon);
    EXPECT_EQ(presenter.image(), icon);
    // A single entry: starting the load sent no signal, as there was no image to take away.
    EXPECT_EQ(fades, std::vector<bool>{true});
    EXPECT_FALSE(presenter.isLoading());

    // A new address that is not cached brings the placeholder back while it loads.
    presenter.setUrl("data:image/png;base64,AAAA");
    EXPECT_EQ(presenter.image(), nullptr);
    // A null image is how a source reports failure; it adds "failure" to the events and leaves the
    // placeholder.
    source.finish(1, nullptr);
    EXPECT_EQ(presenter.image(), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"load 32x16", "failure"}));
}

TEST_F(PresenterFixture, AnAddressThatGoesAwayShowsThePlaceholder) {
    source.cache["https://a.test/i.png"] = icon;
    presenter.appear();
    presenter.setUrl("https://a.test/i.png");
    EXPECT_EQ(presenter.image(), icon);
    presenter.setUrl(std::nullopt);
    EXPECT_EQ(presenter.image(), nullptr);
    EXPECT_EQ(events, std::vector<std::string>{"load 32x16"}) << "no failure for an absent address";
}

TEST_F(PresenterFixture, ACancelledLoadEndsSilently) {
    presenter.appear();
    presenter.setUrl("https://a.test/one.png");
    presenter.setUrl("https://a.test/two.png");  // the first load is cancelled
    EXPECT_TRUE(source.loads[0].request.isCancelled());
    presenter.disappear();  // scrolled away while loading
    EXPECT_TRUE(source.loads[1].request.isCancelled());
    // Both loads were cancelled, so neither the image nor the failure gets through to the
    // presenter.
    source.finish(0, icon);
    source.finish(1, nullptr);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(presenter.image(), nullptr);

    // Back on screen, the load starts again.
    presenter.appear();
    ASSERT_EQ(source.loads.size(), 3u);
    // The address set last is remembered while the view is off screen, so appear() needs no new
    // setUrl().
    EXPECT_EQ(source.loads[2].url, "https://a.test/two.png");
    source.finish(2, icon);
    EXPECT_EQ(events, std::vector<std::string>{"load 32x16"});
    // Going off screen cancels a load that is under way but does not drop an image that has
    // already arrived.
    presenter.disappear();
    EXPECT_EQ(presenter.image(), icon) << "the image stays while the view lives";
}
