#include "peek/PeekModel.hpp"

#include "design/AnimationTransaction.hpp"
#include "peek/LinkPreviewSource.hpp"

#include <atomic>

namespace quarn {

std::shared_ptr<PeekModel> PeekModel::create(Url url, std::string linkText) {
    return std::shared_ptr<PeekModel>(new PeekModel(std::move(url), std::move(linkText)));
}

PeekModel::PeekModel(Url url, std::string linkText)
    : id(Uuid::random()), url(std::move(url)), linkText(std::move(linkText)) {}

void PeekModel::load(LinkPreviewSource& loader, bool skipCache, bool allowLocal) {
    if (task_.isValid()) return;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    task_ = Task(cancelled);

    // The request itself is kept when the load is cancelled: a refusal must still be
    // heard (the peer check may refuse after the address passed), and a fetch is capped
    // in size and time anyway. Every other result of a cancelled load is dropped.
    std::weak_ptr<PeekModel> weak = weak_from_this();
    loader.preview(url, skipCache, allowLocal, [weak, cancelled](LinkPreviewSource::Result result) {
        if (!result && result.error() == LinkPreviewError::notAllowed) {
            if (auto self = weak.lock()) self->state = State::refused();
            return;
        }
        if (cancelled->load()) return;
        auto self = weak.lock();
        if (!self) return;
        if (result) {
            withAnimation(MotionToken::standard, [&] { self->state = State::loaded(std::move(*result)); });
        } else {
            self->state = State::failed();
        }
    });
}

}  // namespace quarn
