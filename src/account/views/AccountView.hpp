#pragma once

#include "account/AccountViewConfirmation.hpp"
#include "account/AccountViewModel.hpp"
#include "views/settings/SettingsForm.hpp"

#include <gtkmm/expander.h>
#include <gtkmm/overlay.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class AppEnvironment;
class RecoveryKitSheet;
class VeruProgressIndicator;

// The settings window's "Account & Sync" section: signing in, creating or
// recovering an account, this device's synchronisation, the devices waiting
// for approval, the registered devices and passkeys, and the account's
// destructive actions. It owns no data: it shows its model, the account
// service and the sync coordinator, and runs every action through the model.
// Made anew (with a new model) each time the section is shown.
class AccountView : public Gtk::Overlay {
public:
    explicit AccountView(AppEnvironment& environment);
    ~AccountView() override;

    AccountViewModel& model() { return *model_; }
    std::optional<AccountViewConfirmation> confirm() const { return confirm_; }
    // The sheet showing the model's recovery kit; null while there is none.
    RecoveryKitSheet* recoverySheet() const { return sheet_.get(); }
    VeruProgressIndicator& spinner() { return *spinner_; }
    SettingsForm& form() { return *form_; }

    // Shows the current state now (otherwise it follows on the next idle turn).
    void rebuild();

private:
    // One group of the pane: `signature` holds everything the group shows, so
    // an unchanged group is kept as it is. A finished sync run then does not
    // take the devices' buttons away from under the pointer.
    struct Part {
        std::string key;
        std::string signature;
        std::function<void(SettingsGroup&)> build;
        std::string header = {};
    };
    struct Shown {
        std::string key;
        std::string signature;
        SettingsGroup* group;
    };

    void scheduleRebuild();
    void planSignedOut(std::vector<Part>& parts);
    void planSignedIn(std::vector<Part>& parts);
    Part syncPart();
    std::optional<Part> pendingPart();
    void planDetails(std::vector<Part>& parts);
    // The recovery entry: the key field and a button running the recovery.
    Gtk::Box& recoveryEntry(const std::string& buttonTitle);
    Gtk::Expander& recoveryDisclosure(const std::string& title, const std::string& buttonTitle);
    void ask(AccountViewConfirmation confirmation);
    void perform(AccountViewModel::Action action);
    void syncNow();
    void showRecoverySheet();
    void settingsChanged();

    AppEnvironment& environment_;
    std::unique_ptr<AccountViewModel> model_;
    SettingsForm* form_;
    Gtk::Box* groups_;
    std::vector<Shown> shown_;
    VeruProgressIndicator* spinner_;
    std::unique_ptr<RecoveryKitSheet> sheet_;
    std::string sheetKeyText_;

    // View state, dropped with the view.
    std::string name_;
    std::string invite_;
    std::string recoveryText_;
    bool showsRecoveryEntry_ = false;
    std::optional<AccountViewConfirmation> confirm_;
    bool syncEnabled_ = false;

    bool rebuildPending_ = false;
    std::vector<sigc::connection> connections_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarn
