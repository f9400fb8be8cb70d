/*
 * Maps each link-preview error to its enumerator's spelling; a value outside the enum also comes
 * back as "failed".
 */
#include "peek/LinkPreviewError.hpp"

namespace quarn {

std::string_view linkPreviewErrorName(LinkPreviewError error) {
    switch (error) {
    case LinkPreviewError::notAllowed: return "notAllowed";
    case LinkPreviewError::tooManyRedirects: return "tooManyRedirects";
    case LinkPreviewError::failed: return "failed";
    }
    return "failed";
}

}  // namespace quarn
