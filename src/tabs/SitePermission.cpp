/*
 * Gives each site capability its localised display name; the empty string after the switch serves
 * a value that matches no case.
 */
#include "tabs/SitePermission.hpp"

#include "base/I18n.hpp"

namespace quarn {

std::string title(SitePermission permission) {
    switch (permission) {
    case SitePermission::camera: return tr("Camera");
    case SitePermission::microphone: return tr("Microphone");
    case SitePermission::popups: return tr("Pop-up windows");
    case SitePermission::javascript: return tr("JavaScript");
    }
    return {};
}

}  // namespace quarn
