#pragma once

#include "assistant/IntelligencePanelModel.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <vector>

namespace quarn {

class AppEnvironment;
class BrowserTab;
class BrowserWindowState;
class ConsentSheet;
class MarkdownText;
class VeruIconButton;

// The reading assistant beside a tab: a thin view over IntelligencePanelModel.
// Without a usable provider only a state view pointing at the settings shows;
// otherwise the actions, the sending card, the error, the answer card, the
// history and the question row. A pending request brings up the consent sheet
// over the window. The panel is made for one tab; when it goes, the send in
// flight is cancelled.
class IntelligencePanel : public Gtk::Box {
public:
    IntelligencePanel(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state, AppEnvironment& environment);
    ~IntelligencePanel() override;

    IntelligencePanelModel& model() { return *model_; }

    // What tests press and read; null while not shown.
    Gtk::Button* actionButton(AIAction::Kind kind) const;
    Gtk::Button* translateButton() const { return translate_; }
    Gtk::DropDown* languagePicker() const { return picker_; }
    Gtk::Button* stopButton() const { return stop_; }
    Gtk::Button* copyButton() const { return copy_; }
    Gtk::Button* eraseButton() const { return erase_; }
    Gtk::Entry* questionField() const { return question_; }
    VeruIconButton* askButton() const { return ask_; }
    MarkdownText* answerText() const { return answerText_; }
    Gtk::Label* errorLabel() const { return errorLabel_; }
    Gtk::Widget* sendingCard() const { return sendingCard_; }
    Gtk::Widget* stateView() const { return stateView_; }
    ConsentSheet* consentSheet() const { return sheet_.get(); }
    struct HistoryRow {
        Uuid id;
        Gtk::Expander* expander = nullptr;
    };
    const std::vector<HistoryRow>& historyRows() const { return historyRows_; }
    // The rows' context menu and its one item, "Delete".
    Gtk::Popover& historyMenu() const { return *historyMenu_; }
    Gtk::Button& historyDeleteButton() const { return *historyDelete_; }

private:
    // Rebuilt on the next idle turn, never inside a handler of a widget it replaces.
    void scheduleRebuild();
    void rebuild();
    void buildActions(Gtk::Box& stack);
    void buildSendingCard(Gtk::Box& stack, const AIProviderConfig& provider);
    void buildError(Gtk::Box& stack, const std::string& text);
    void buildAnswer(Gtk::Box& stack, const std::string& answer);
    void buildHistory(Gtk::Box& stack);
    void buildQuestionRow();
    void updateSensitivity();
    void showSheet();

    AppEnvironment& environment_;
    std::unique_ptr<IntelligencePanelModel> model_;
    std::unique_ptr<ConsentSheet> sheet_;
    std::vector<sigc::connection> connections_;
    sigc::connection rebuildIdle_;

    Gtk::Widget* stateView_ = nullptr;
    Gtk::ScrolledWindow* scroller_ = nullptr;
    Gtk::Box* stack_ = nullptr;
    Gtk::Box* questionRow_ = nullptr;
    std::vector<std::pair<AIAction::Kind, Gtk::Button*>> actions_;
    Gtk::Button* translate_ = nullptr;
    Gtk::DropDown* picker_ = nullptr;
    Gtk::Button* stop_ = nullptr;
    Gtk::Button* copy_ = nullptr;
    Gtk::Button* erase_ = nullptr;
    Gtk::Entry* question_ = nullptr;
    VeruIconButton* ask_ = nullptr;
    MarkdownText* answerText_ = nullptr;
    Gtk::Label* errorLabel_ = nullptr;
    Gtk::Widget* sendingCard_ = nullptr;
    std::vector<HistoryRow> historyRows_;
    std::unique_ptr<Gtk::Popover> historyMenu_;  // parented to the panel, not one of its children
    Gtk::Button* historyDelete_ = nullptr;
    std::optional<Uuid> menuEntry_;  // the row the menu was opened on
};

}  // namespace quarn
