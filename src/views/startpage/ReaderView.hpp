#pragma once

#include "base/Url.hpp"
#include "design/components/VeruBin.hpp"

#include <optional>

namespace quarn {

struct ReaderArticle;
class UserDefaults;
class VeruReaderView;

// A tab's page in reader mode: its extracted article in the design system's
// reader, with no close action of its own (reader mode ends with the tab's
// article). Text size and theme are the reader preferences of `defaults`, so
// every reader of every window shares and remembers them.
class ReaderView : public VeruBin {
public:
    // `defaults` must outlive the view.
    ReaderView(const ReaderArticle& article, std::optional<Url> url, bool showsTrail, UserDefaults& defaults);

    // Shows or hides the reading-progress trail without rebuilding the reader,
    // which keeps the reading position and progress.
    void setShowsTrail(bool shows);
    bool showsTrail() const;

    VeruReaderView& reader() { return *reader_; }

private:
    VeruReaderView* reader_;
};

}  // namespace quarn
