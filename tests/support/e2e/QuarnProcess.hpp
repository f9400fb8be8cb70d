#pragma once

#include "support/ScratchFolder.hpp"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarn::test {

// What a command printed and how it ended.
struct CommandResult {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string output;  // stdout and stderr together
};

// Runs a program (no shell) with extra environment variables; waits for it.
CommandResult runCommand(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment = {});

// Checks `condition` every 50 ms until it holds or `timeout` passes.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// The quarn binary launched the way a desktop would, on a session bus, a
// home folder and a storage root of its own (QRNDataDir), so that tests
// running side by side never meet. Observes it through what it writes, its
// windows (xdotool) and D-Bus (gdbus). Kills what is still running when it goes.
class QuarnProcess {
public:
    // `binary`: the quarn program to run.
    explicit QuarnProcess(std::string binary);
    ~QuarnProcess();

    QuarnProcess(const QuarnProcess&) = delete;
    QuarnProcess& operator=(const QuarnProcess&) = delete;

    // Extra environment variables of every launch; QRNDataDir is preset. Its
    // temporary folder (TMPDIR) is tmp/ in its home folder.
    std::map<std::string, std::string> environment;

    const std::filesystem::path& dataDir() const { return dataDir_; }
    const std::filesystem::path& home() const { return home_.path(); }
    pid_t pid() const { return pid_; }
    // The address of the instance's own session bus.
    const std::string& busAddress() const { return busAddress_; }

    // Starts the application (the first instance) with these arguments.
    void launch(const std::vector<std::string>& arguments = {});
    // Runs the binary once more (it hands its work to the running instance) and waits for it.
    CommandResult runAgain(const std::vector<std::string>& arguments);
    // Whether the launched instance is still running.
    bool isRunning();
    // Waits for the instance to end; its exit status, or nothing on a time-out.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

    // gdbus on the instance's bus; arguments after "gdbus".
    CommandResult gdbus(const std::vector<std::string>& arguments);
    // Calls a method of the intents interface; a string argument when given.
    CommandResult callIntent(const std::string& method, const std::optional<std::string>& argument = std::nullopt);
    // Activates an application action (org.gtk.Actions).
    CommandResult activateAction(const std::string& action);
    // Whether the application's bus name is owned.
    bool isOnBus();
    // A D-Bus call the instance answers from its main loop: what it was doing
    // when the call came is done, and the X requests it made are sent. True
    // when it answered.
    bool roundTrip();
    // Asks the instance to activate, as the desktop does when its launcher is
    // used while it runs (org.gtk.Application.Activate).
    CommandResult activate();

    // The titles of the instance's visible windows.
    std::vector<std::string> windowTitles();
    // The X window of the instance with exactly this title, if one is visible.
    std::optional<std::string> windowNamed(const std::string& title);
    // Whether the instance has made a window with this title, shown or not.
    bool madeWindowNamed(const std::string& title);
    // Gives the window the keyboard focus and presses the key (xdotool key names).
    void pressKey(const std::string& window, const std::string& key);

    // The text of the storage root's Sessions/session.json; nothing while it is missing.
    std::optional<std::string> sessionText() const;

private:
    std::map<std::string, std::string> childEnvironment() const;
    // The instance's X windows (all of them, or the visible ones) with their titles.
    std::vector<std::pair<std::string, std::string>> windows(bool visibleOnly);

    std::string binary_;
    ScratchFolder home_{"quarn-e2e-home"};
    std::filesystem::path dataDir_;
    std::string busAddress_;
    pid_t bus_ = -1;
    pid_t pid_ = -1;
};

}  // namespace quarn::test
