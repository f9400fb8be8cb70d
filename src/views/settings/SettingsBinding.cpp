/*
 * Keeps a list of followers and runs them in order of registration whenever the environment
 * signals a settings change. Each bind function pairs a handler that writes the control's value
 * with a follower that shows the stored one, and refreshing_ keeps the second from setting off the
 * first.
 */
#include "views/settings/SettingsBinding.hpp"

#include "app/AppEnvironment.hpp"

namespace quarn {

SettingsBinding::SettingsBinding(AppEnvironment& environment) : environment_(environment) {
    changes_ = environment_.signalSettingsChanged().connect([this](const AppSettings& settings) {
        refreshAll(settings);
    });
}

// The connected handler captures this, so it must not outlast the binding.
SettingsBinding::~SettingsBinding() { changes_.disconnect(); }

void SettingsBinding::write(const std::function<void(AppSettings&)>& change) {
    auto settings = environment_.settings();
    // The change runs on the copy and is finished before the environment sees it, so callers may
    // capture locals by reference.
    change(settings);
    environment_.setSettings(std::move(settings));
}

void SettingsBinding::follow(std::function<void(const AppSettings&)> refresh) {
    followers_.push_back(std::move(refresh));
    refreshing_ = true;
    // Only the new follower runs here; the earlier ones already had their first call.
    followers_.back()(environment_.settings());
    refreshing_ = false;
}

void SettingsBinding::refreshAll(const AppSettings& settings) {
    refreshing_ = true;
    for (const auto& refresh : followers_) refresh(settings);
    refreshing_ = false;
}

void SettingsBinding::bindSwitch(Gtk::Switch& control, Field<bool> field) {
    control.property_active().signal_changed().connect([this, &control, field] {
        if (refreshing_) return;
        write([&](AppSettings& settings) { field(settings) = control.get_active(); });
    });
    follow([&control, field](const AppSettings& settings) {
        // A Field takes a mutable record, so reading through it needs a copy of the const one.
        auto copy = settings;
        if (control.get_active() != field(copy)) control.set_active(field(copy));
    });
}

void SettingsBinding::bindEntry(Gtk::Entry& control, Field<std::string> field) {
    control.signal_changed().connect([this, &control, field] {
        if (refreshing_) return;
        write([&](AppSettings& settings) { field(settings) = control.get_text(); });
    });
    follow([&control, field](const AppSettings& settings) {
        // Rewriting a field under the user's cursor would fight the typing.
        if ((control.get_state_flags() & Gtk::StateFlags::FOCUS_WITHIN) == Gtk::StateFlags::FOCUS_WITHIN) return;
        auto copy = settings;
        if (std::string(control.get_text()) != field(copy)) control.set_text(field(copy));
    });
}

}  // namespace quarn
