#pragma once

#include "assistant/ProviderKeys.hpp"
#include "views/settings/SettingsSectionView.hpp"

#include <gtkmm/passwordentry.h>
#include <gtkmm/stringlist.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarn {

class VeruSymbolView;
struct AIProviderConfig;

// The Intelligence section: the assistant's switch and behaviour, one group
// per model provider with its fields, its API key (kept only in the keyring)
// and a connection test, and the presets that add a provider.
class IntelligenceSettings : public SettingsSectionView {
public:
    explicit IntelligenceSettings(AppEnvironment& environment);
    ~IntelligenceSettings() override;

    static std::string keyNotSavedMessage();
    static std::string keyNotRemovedMessage();

private:
    // The controls of one provider's group.
    struct ProviderView {
        std::string id;
        SettingsGroup* group;
        Gtk::Entry* name;
        Gtk::DropDown* kind;
        Gtk::Entry* baseURL;
        Gtk::Entry* model;
        Gtk::Switch* requiresKey;
        Gtk::Widget* keyRow;
        Gtk::Widget* keyNote;
        Gtk::PasswordEntry* key;
        Gtk::Button* saveKey;
        Gtk::Button* deleteKey;
        Gtk::Label* keyError;
        VeruSymbolView* statusSymbol;
        Gtk::Label* status;
        Gtk::Label* testResult;
        Gtk::Label* removeError;
    };

    void buildProviders(const std::vector<AIProviderConfig>& providers);
    void addProvider(const AIProviderConfig& provider);
    void refresh(const AppSettings& settings);
    void refreshProvider(ProviderView& view, const AIProviderConfig& provider);
    void writeProvider(const std::string& id, const std::function<void(AIProviderConfig&)>& change);
    // Reads again which providers have a stored key.
    void raiseKeyRevision();
    void saveKey(const std::string& id);
    void deleteKey(const std::string& id);
    void testConnection(const std::string& id);
    void removeProvider(const std::string& id);
    void eraseHistory();

    ProviderKeys keys_;
    std::map<std::string, std::string> keyDrafts_;
    std::map<std::string, std::string> testResults_;
    std::map<std::string, std::string> keyErrors_;
    std::map<std::string, std::string> removeErrors_;
    std::map<std::string, bool> keyPresent_;
    int keyRevision_ = 0;

    Gtk::DropDown* activeProvider_;
    Glib::RefPtr<Gtk::StringList> activeChoices_;
    std::vector<std::optional<std::string>> activeValues_;
    Gtk::Label* storedAnswers_;
    Gtk::Box* providerColumn_;
    std::vector<std::unique_ptr<ProviderView>> providers_;
    std::vector<std::string> shownIds_;
    // Set while controls are brought to the stored values, so that their
    // change signals write nothing back.
    bool refreshing_ = false;
};

}  // namespace quarn
