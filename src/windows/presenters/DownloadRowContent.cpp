/*
 * Turns a download's current state into a plain value that a list row can draw and compare. The
 * central function asks once whether the file exists and passes that answer to the status, button
 * and menu rules, so these parts agree within one row. Symbol, tint, status and buttons each
 * switch on the state kind, so a new kind needs a case in all four. The returns after the switches
 * cover values outside the enumeration.
 */
#include "windows/presenters/DownloadRowContent.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

namespace {

using Kind = DownloadItem::State::Kind;

}  // namespace

DownloadRowContent DownloadRowContent::make(const DownloadItem& item) {
    const bool exists = item.fileExists();
    DownloadRowContent content;
    content.symbol = symbolName(item);
    content.tint = symbolTint(item);
    content.filename = item.filename();
    content.showsBar = item.is(Kind::inProgress);
    // The bar values are filled in for every state; showsBar alone decides whether they matter.
    content.barFraction = barValue(item.fraction());
    content.barAccessibility = barAccessibilityValue(item.fraction());
    content.status = statusLine(item, exists);
    content.actionButtons = buttons(item, exists, item.canResume());
    content.menu = menuItems(item, exists);
    return content;
}

std::string DownloadRowContent::symbolName(const DownloadItem& item) {
    switch (item.state().kind) {
    case Kind::inProgress: return "arrow.down.doc";
    case Kind::paused: return "pause.circle";
    // Risk changes the look only once the download has finished; a running executable has the
    // ordinary arrow.
    case Kind::finished: return item.risk() == DownloadRisk::executable ? "exclamationmark.shield" : "doc.fill";
    case Kind::cancelled: return "xmark.circle";
    case Kind::failed: return "exclamationmark.triangle";
    }
    return "doc.fill";
}

DownloadRowContent::Tint DownloadRowContent::symbolTint(const DownloadItem& item) {
    switch (item.state().kind) {
    case Kind::inProgress:
    case Kind::paused:
    case Kind::cancelled: return Tint::secondary;
    case Kind::finished: return item.risk() == DownloadRisk::executable ? Tint::orange : Tint::accent;
    case Kind::failed: return Tint::orange;
    }
    return Tint::secondary;
}

std::string DownloadRowContent::statusLine(const DownloadItem& item, bool fileExists) {
    // Left empty without a host, so that no separator dangles at the end of the line.
    const std::string suffix = item.sourceHost.empty() ? std::string() : " \u00B7 " + item.sourceHost;
    const auto& state = item.state();
    switch (state.kind) {
    case Kind::inProgress: {
        // A negative count is shown as zero bytes.
        const std::string received = formatFileSize(std::max<int64_t>(0, item.bytesReceived()));
        // Without a known total of at least one byte, only the received amount is shown: 2048
        // received with -1 expected gives the size of 2048 bytes and the host.
        if (item.bytesExpected() < 1) return received + suffix;
        return trFormat("%s of %s", {received, formatFileSize(item.bytesExpected())}) + suffix;
    }
    // An item can be in the paused state before its resume data has arrived; until then the text
    // says that pausing is still under way.
    case Kind::paused: return (item.resumeData ? tr("Paused") : tr("Pausing…")) + suffix;
    case Kind::finished:
        // Tested before the risk, so a missing executable reads as moved or deleted rather than as
        // a file to open with care.
        if (!fileExists) return tr("File moved or deleted") + suffix;
        if (item.risk() == DownloadRisk::executable) return tr("Can run code — open with care") + suffix;
        return tr("Complete") + suffix;
    case Kind::cancelled: return tr("Cancelled") + suffix;
    case Kind::failed: return state.message;
    }
    return {};
}

std::vector<DownloadRowContent::Button> DownloadRowContent::buttons(const DownloadItem& item, bool fileExists,
                                                                    bool canResume) {
    const Button cancel{"xmark", tr("Cancel"), Action::cancel, true};
    switch (item.state().kind) {
    case Kind::inProgress: return {{"pause.fill", tr("Pause"), Action::pause, true}, cancel};
    // Resume stays visible but disabled when canResume is false, while cancel works either way.
    case Kind::paused: return {{"play.fill", tr("Resume"), Action::resume, canResume}, cancel};
    case Kind::finished: return {{"magnifyingglass", revealLabel(), Action::reveal, fileExists}};
    case Kind::failed:
    case Kind::cancelled: return {{"trash", removeLabel(), Action::remove, true}};
    }
    return {};
}

std::vector<DownloadRowContent::MenuItem> DownloadRowContent::menuItems(const DownloadItem& item, bool fileExists) {
    // Open needs a finished download as well as the file; reveal needs just the file, so it can be
    // enabled while a partial file is on disk.
    return {{openLabel(), Action::open, item.is(Kind::finished) && fileExists},
            {revealLabel(), Action::reveal, fileExists},
            {removeLabel(), Action::remove, true}};
}

double DownloadRowContent::barValue(double fraction) {
    // Comparisons with NaN are false, so clamp would pass it through.
    if (std::isnan(fraction)) return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

std::string DownloadRowContent::barAccessibilityValue(double fraction) {
    // Rounded down so that 100 % appears only for a full bar: 0.996 gives 99.6 and then 99.
    // Clamping comes first, which keeps the result within 0 to 100.
    const auto percent = static_cast<int64_t>(std::floor(barValue(fraction) * 100));
    return fillFormat(tr("%d %%"), {formatCount(percent)});
}

std::string DownloadRowContent::revealLabel() { return tr("Show in Folder"); }
std::string DownloadRowContent::removeLabel() { return tr("Remove from List"); }
std::string DownloadRowContent::openLabel() { return tr("Open"); }

}  // namespace quarn
