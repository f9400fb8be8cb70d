/*
 * Turns an AIError into localized text chosen by its kind, filling in status or text only for the
 * kinds whose wording has a place for them.
 */
#include "assistant/AIError.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"

namespace quarn {

std::string AIError::errorDescription() const {
    switch (kind) {
    case Kind::invalidConfiguration:
        return text;
    case Kind::http:
        return fillFormat(tr("The provider answered with an error (%d): %s"), {formatCount(status), text});
    case Kind::refused:
        return fillFormat(tr("The model declined this request. %s"), {text});
    case Kind::unreachable:
        return fillFormat(tr("The endpoint could not be reached: %s"), {text});
    case Kind::missingKey:
        return tr("No API key is stored for this provider. Add one in Settings › Intelligence.");
    case Kind::truncated:
        return tr("The answer was cut off because it reached the length limit.");
    case Kind::emptyResponse:
        return tr("The provider returned an empty answer.");
    case Kind::malformedResponse:
        return tr("The provider's answer could not be read.");
    }
    // Reached only when kind holds a value outside the enumerators. With no default case, a
    // compiler that warns about switches can point out a newly added kind.
    return tr("The provider's answer could not be read.");
}

}  // namespace quarn
