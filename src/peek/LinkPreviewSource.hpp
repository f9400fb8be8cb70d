#pragma once

#include "base/Url.hpp"
#include "peek/LinkPreview.hpp"
#include "peek/LinkPreviewError.hpp"
#include "peek/LinkPreviewRequest.hpp"

#include <expected>
#include <functional>

namespace quarn {

// Where a peek gets its preview from: the link-preview loader, or a stand-in.
class LinkPreviewSource {
public:
    using Result = std::expected<LinkPreview, LinkPreviewError>;
    using Completion = std::function<void(Result)>;

    virtual ~LinkPreviewSource() = default;

    // The preview of `url`; completion runs once on the main thread, never inside this
    // call and never after the request is cancelled.
    virtual LinkPreviewRequest preview(const Url& url, bool skipCache, bool allowLocal, Completion completion) = 0;
};

}  // namespace quarn
