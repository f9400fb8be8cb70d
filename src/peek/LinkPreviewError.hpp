#pragma once

#include <string_view>

namespace quarn {

// Why the link-preview loader has no preview for an address.
enum class LinkPreviewError {
    notAllowed,        // not an address the loader may fetch (scheme, credentials, private host)
    tooManyRedirects,  // never reported: a refused redirect ends as `failed`
    failed,            // anything else: network, time-out, status, refused redirect target
};

std::string_view linkPreviewErrorName(LinkPreviewError error);

}  // namespace quarn
