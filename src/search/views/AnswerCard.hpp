#pragma once

#include "design/components/VeruBin.hpp"
#include "search/SearchAnswer.hpp"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <string>

namespace quarn {

// The provider's generated answer above the web results: the "AI summary" caption
// in the brand gradient, the answer (five lines until "More" is clicked, for long
// answers) and a note that it can be wrong, on a card.
class AnswerCard : public VeruBin {
public:
    AnswerCard(SearchAnswer answer, std::string query);

    bool isExpanded() const { return expanded_; }
    Gtk::Label& answerText() { return *text_; }
    // Null when the answer is short enough to show whole.
    Gtk::Button* moreButton() { return more_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void setExpanded(bool expanded);

    SearchAnswer answer_;
    std::string query_;
    bool expanded_ = false;
    Gtk::Label* text_;
    Gtk::Button* more_ = nullptr;
};

}  // namespace quarn
