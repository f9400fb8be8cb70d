/*
 * Finds the traits of an http or https address that can mislead a reader, and gives each one a
 * stable name and a localized sentence. The checks lowercase the host, split it into labels and
 * run in the enum's order. A warning is pushed from one place, or from two branches that exclude
 * each other, so the result needs no sorting or removal of duplicates. Nothing is kept between
 * calls.
 */
#include "tabs/URLWarning.hpp"

#include "base/I18n.hpp"
#include "base/Text.hpp"
#include "library/HostKind.hpp"
#include "tabs/SafetyRules.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace quarn {

namespace {

// The labels are views into `host`, so its text must outlive them. Empty labels are dropped:
// "a..b." gives "a" and "b", and a trailing dot adds no level.
std::vector<std::string_view> nonEmptyLabels(std::string_view host) {
    std::vector<std::string_view> labels;
    size_t start = 0;
    for (;;) {
        size_t dot = host.find('.', start);
        std::string_view label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!label.empty()) labels.push_back(label);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return labels;
}

// Goes by Unicode's numeric type, so digits of other scripts and full-width digits count as well
// as 0 to 9; the letters of a hexadecimal number do not.
bool isNumberCharacter(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// A bracketed literal, or four dot-separated runs of number characters.
bool isNumericHost(std::string_view host) {
    if (host.starts_with('[')) return true;
    if (nonEmptyLabels(host).size() != 4) return false;
    for (char32_t c : text::toCodePoints(host))
        if (c != U'.' && !isNumberCharacter(c)) return false;
    return true;
}

}  // namespace

std::string_view rawValue(URLWarning warning) {
    switch (warning) {
    case URLWarning::embeddedCredentials: return "embeddedCredentials";
    case URLWarning::punycodeHost: return "punycodeHost";
    case URLWarning::mixedScriptHost: return "mixedScriptHost";
    case URLWarning::ipAddressHost: return "ipAddressHost";
    case URLWarning::insecureTransport: return "insecureTransport";
    case URLWarning::excessiveSubdomains: return "excessiveSubdomains";
    case URLWarning::nonStandardPort: return "nonStandardPort";
    }
    // Reached only by a value outside the enum. Without a default case, a compiler that checks
    // enum switches can point out a new warning that has no name here.
    return {};
}

// Searches by the names rawValue gives, so both directions agree. The match is exact, case
// included, and a warning left out of kAllURLWarnings could not be read back.
std::optional<URLWarning> urlWarningFromRaw(std::string_view raw) {
    for (auto warning : kAllURLWarnings)
        if (rawValue(warning) == raw) return warning;
    return std::nullopt;
}

std::string message(URLWarning warning) {
    switch (warning) {
    case URLWarning::embeddedCredentials:
        return tr("The address contains a user name before the site name, a common way to disguise the real destination.");
    case URLWarning::punycodeHost:
        return tr("The site name uses international characters that can imitate another name.");
    case URLWarning::mixedScriptHost:
        return tr("The site name mixes several alphabets, which can imitate another name.");
    case URLWarning::ipAddressHost:
        return tr("The site is identified by a numeric address instead of a name.");
    case URLWarning::insecureTransport:
        return tr("The connection is not encrypted. Do not enter passwords or card numbers.");
    case URLWarning::excessiveSubdomains:
        return tr("The address has many sub-levels; check the highlighted part to see the real site.");
    case URLWarning::nonStandardPort:
        return tr("The site uses an unusual port.");
    }
    return {};
}

// Expects the host in Unicode form; punycode is plain ASCII and would never look mixed. Each label
// is judged alone, so a Cyrillic name under ".com" is fine, while a Cyrillic "а" among Latin
// letters in one label is not.
bool hasMixedScripts(std::string_view host) {
    for (auto label : nonEmptyLabels(host)) {
        bool latin = false, greekOrCyrillic = false;
        for (char32_t c : text::toCodePoints(label)) {
            // Digits and hyphens belong to no alphabet. This also skips signs inside the Latin
            // range below, such as U+00D7, the multiplication sign.
            if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) continue;
            if (c >= 0x41 && c <= 0x24F) latin = true;
            if (c >= 0x370 && c <= 0x52F) greekOrCyrillic = true;
        }
        if (latin && greekOrCyrillic) return true;
    }
    return false;
}

std::vector<URLWarning> urlWarnings(const Url& address) {
    std::vector<URLWarning> warnings;
    const std::string& scheme = address.scheme();
    if (scheme != "http" && scheme != "https") return warnings;

    std::string host = text::toLower(address.host());
    // A local name silences the transport and port warnings only; the other checks still apply to
    // it.
    bool localName = hostKind(host) == HostKind::local;
    auto labels = nonEmptyLabels(host);

    if (address.hasCredentials()) warnings.push_back(URLWarning::embeddedCredentials);
    // Every label is looked at, since an international part may sit anywhere in the name. The
    // prefix test is case-sensitive and relies on the lowercased host.
    if (std::any_of(labels.begin(), labels.end(), [](std::string_view l) { return l.starts_with("xn--"); }))
        warnings.push_back(URLWarning::punycodeHost);
    // Addresses carry international names in punycode; judge the letters the user sees.
    if (hasMixedScripts(address.unicodeHost())) warnings.push_back(URLWarning::mixedScriptHost);

    // Two tests of locality are used here: isLocalHost decides about the numeric address, hostKind
    // about the missing encryption. Numeric hosts skip the count of sub-levels.
    if (isNumericHost(host)) {
        if (!isLocalHost(host)) warnings.push_back(URLWarning::ipAddressHost);
        if (scheme == "http" && !localName) warnings.push_back(URLWarning::insecureTransport);
    } else {
        if (scheme == "http" && !localName) warnings.push_back(URLWarning::insecureTransport);
        // "a.b.c.d.example.com" has six labels and is warned about; with one label fewer it is
        // not.
        if (labels.size() >= 6) warnings.push_back(URLWarning::excessiveSubdomains);
    }

    // An address without a port raises nothing. The four accepted ports are not tied to a scheme,
    // so 8443 passes on http too, while 3000 warns on either.
    if (auto port = address.port(); port && !localName && *port != 80 && *port != 443 && *port != 8080 && *port != 8443)
        warnings.push_back(URLWarning::nonStandardPort);
    return warnings;
}

}  // namespace quarn
