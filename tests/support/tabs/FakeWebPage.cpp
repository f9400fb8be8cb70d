/*
 * Implements the page a test scripts by hand. Commands from the tab are recorded and at most
 * change stored values; the set functions change a value and then fire its signal, which is how
 * observers learn of it. Finds, scripts and snapshots wait in lists with their callbacks until the
 * test answers.
 */
#include "support/tabs/FakeWebPage.hpp"

#include "tabs/TabCoordinator.hpp"

namespace quarn::test {

FakeWebPage::FakeWebPage(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}

// Writes to the page's own list and, if there is one, to the shared log, which needs its copy
// before the string is moved.
void FakeWebPage::record(std::string call) {
    if (log_) log_->push_back(call);
    calls.push_back(std::move(call));
}

void FakeWebPage::notify(Observed value) { signals_[value].emit(); }

// The value is stored before the signal fires, so an observer that reads the page back sees the
// new address. It fires even when the address is unchanged.
void FakeWebPage::setURL(std::optional<Url> address) {
    currentURL = std::move(address);
    notify(Observed::url);
}

void FakeWebPage::setTitle(std::string title) {
    currentTitle = std::move(title);
    notify(Observed::title);
}

void FakeWebPage::setLoading(bool value) {
    loading = value;
    notify(Observed::isLoading);
}

void FakeWebPage::setProgress(double value) {
    progressValue = value;
    notify(Observed::estimatedProgress);
}

// Sums the slots still connected over all observed values, so a test can check that a tab dropped
// its observers. Navigation observers are not counted.
size_t FakeWebPage::observerCount() const {
    size_t count = 0;
    for (const auto& [value, signal] : signals_) count += signal.size();
    return count;
}

Bytes FakeWebPage::stateFor(const std::string& address) {
    std::string text = "url:" + address;
    return Bytes(text.begin(), text.end());
}

sigc::connection FakeWebPage::observe(Observed value, std::function<void()> changed) {
    return signals_[value].connect(std::move(changed));
}

// Changes the address and the loading flag without notifying. A test that wants observers to run
// calls the set functions or notify afterwards.
void FakeWebPage::load(const Url& address) {
    record("load " + address.absoluteString());
    currentURL = address;
    loading = true;
}

void FakeWebPage::loadFile(const Url& file, const Url& readAccess) {
    record("loadFile " + file.absoluteString() + " read " + readAccess.absoluteString());
    currentURL = file;
    loading = true;
}

void FakeWebPage::reload() { record("reload"); }
void FakeWebPage::reloadFromOrigin() { record("reloadFromOrigin"); }
void FakeWebPage::stopLoading() { record("stop"); }
void FakeWebPage::goBack() { record("back"); }
void FakeWebPage::goForward() { record("forward"); }

void FakeWebPage::restoreInteractionState(const Bytes& restored) {
    std::string text(restored.begin(), restored.end());
    record("restore " + text);
    if (text.starts_with("url:")) {
        currentURL = Url::parse(text.substr(4));
        back = true;
    }
}

void FakeWebPage::setCustomUserAgent(const std::optional<std::string>& userAgent) {
    record("userAgent " + userAgent.value_or("(engine's)"));
    customUserAgent = userAgent;
}

void FakeWebPage::setCoordinator(std::shared_ptr<TabCoordinator> value) {
    record(value ? "coordinator" : "coordinator none");
    coordinator = std::move(value);
}

void FakeWebPage::removeFromParent() { record("removeFromParent"); }

void FakeWebPage::find(const std::string& text, bool backwards, std::function<void(bool)> done) {
    // Not written to calls; tests look in finds instead and run done with the result they want.
    finds.push_back({text, backwards, std::move(done)});
}

void FakeWebPage::evaluateScript(const std::string& source, PageScript::World world,
                                 std::function<void(std::optional<std::string>)> done) {
    scripts.push_back({source, world, std::move(done)});
}

void FakeWebPage::snapshot(int width, std::function<void(std::shared_ptr<const Image>)> done) {
    snapshots.push_back({width, std::move(done)});
}

}  // namespace quarn::test
