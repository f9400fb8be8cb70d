#pragma once

#include "app/RemoteImageRequest.hpp"

namespace quarn {

// Handle of one link-preview call: the same cancellable handle as remote image
// requests. Cancelling aborts the fetch; the call's completion is then never run.
using LinkPreviewRequest = RemoteImageRequest;

}  // namespace quarn
