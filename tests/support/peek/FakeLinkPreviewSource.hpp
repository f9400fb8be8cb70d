#pragma once

#include "peek/LinkPreviewSource.hpp"

#include <memory>
#include <vector>

namespace quarn::test {

// Records every preview asked for; the test answers each one when it likes, as the
// loader's completion would arrive on the main thread.
class FakeLinkPreviewSource : public LinkPreviewSource {
public:
    struct Call {
        Url url;
        bool skipCache = false;
        bool allowLocal = false;
        Completion completion;
        std::shared_ptr<LinkPreviewRequest::State> request;
    };

    std::vector<Call> calls;

    LinkPreviewRequest preview(const Url& url, bool skipCache, bool allowLocal, Completion completion) override {
        auto state = std::make_shared<LinkPreviewRequest::State>();
        calls.push_back({url, skipCache, allowLocal, std::move(completion), state});
        return LinkPreviewRequest(state);
    }

    // Delivers the answer of call `index`, unless its request was cancelled.
    void answer(size_t index, Result result) {
        auto& call = calls.at(index);
        if (!call.request->cancelled) call.completion(std::move(result));
    }
};

}  // namespace quarn::test
