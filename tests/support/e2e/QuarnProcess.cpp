/*
 * Runs the browser and its helper tools as child processes on a private message bus. The
 * constructor prepares the folders and starts the bus daemon, whose address goes into the
 * environment of later children; launch() then starts the instance that the bus, window and
 * session queries observe. Children start through spawn(), and runCommand() adds the collecting of
 * output and the wait. pid_ holds the launched instance until it is reaped and is then set to -1,
 * which the other methods take to mean that there is none.
 */
#include "support/e2e/QuarnProcess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace quarn::test {

namespace {

// The current environment with `changes` applied (an empty value removes a variable).
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& changes) {
    // Keyed by name, so a changed variable replaces the inherited one and does not appear twice.
    std::map<std::string, std::string> all;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        // The first equals sign ends the name, so "A=b=c" keeps the value "b=c".
        auto equals = text.find('=');
        if (equals != std::string::npos) all[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [key, value] : changes) {
        if (value.empty())
            all.erase(key);
        else
            all[key] = value;
    }
    std::vector<std::string> out;
    for (const auto& [key, value] : all) out.push_back(key + "=" + value);
    return out;
}

// Forks and execs; the child's stdout and stderr go to `outputFd` (or stay) and it dies with the test.
pid_t spawn(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
            int outputFd) {
    // All strings and pointer arrays are built before the fork, so the child need not allocate
    // memory, which could deadlock if another thread held the allocator's lock. `arguments` and
    // `variables` own the text that argv and envp point into.
    std::vector<std::string> variables = mergedEnvironment(environment);
    std::vector<char*> argv, envp;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& v : variables) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);

    pid_t child = fork();
    if (child == 0) {
        // The signal is tied to the thread that forked, not to the whole process: a child started
        // from a short-lived thread is killed when that thread ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (outputFd >= 0) {
            dup2(outputFd, STDOUT_FILENO);
            dup2(outputFd, STDERR_FILENO);
        }
        // A name without a slash, such as "xdotool", is looked up along PATH.
        execvpe(argv[0], argv.data(), envp.data());
        // Reached only when the exec failed. _exit skips the exit handlers and the buffered output
        // copied from the parent; 127 is the shell's status for a command not found.
        _exit(127);
    }
    return child;
}

int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Command output ends in a newline. Spaces at the end of a window title go too, so titles passed
// for comparison must not end in one.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

CommandResult runCommand(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment) {
    int fds[2];
    // Without a pipe nothing is run, and the result keeps status -1 and empty output.
    if (pipe(fds) != 0) return {};
    pid_t child = spawn(arguments, environment, fds[1]);
    // The parent's copy of the write end has to go, or the reads below would never reach the end
    // of the output.
    close(fds[1]);
    CommandResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // The wait comes after the output is drained; the other way round, a child that filled the
    // pipe would block and never exit.
    waitpid(child, &status, 0);
    result.status = exitStatus(status);
    return result;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // One last check after the deadline, for a condition that came true since the previous
        // one. It is therefore tried at least once, even with a timeout of zero.
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

QuarnProcess::QuarnProcess(std::string binary) : binary_(std::move(binary)), dataDir_(home_.path() / "Data") {
    std::filesystem::create_directories(dataDir_);
    // A message bus of this test alone, with nothing that starts on demand.
    const auto busFolder = home_.path() / "bus";
    std::filesystem::create_directories(busFolder);
    const auto config = busFolder / "bus.conf";
    writeText(config,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>session</type><listen>unix:dir=" + busFolder.string() + "</listen>"
              "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    int fds[2];
    if (pipe(fds) != 0) return;
    // --nofork keeps the daemon a direct child, so bus_ is the process to signal and reap.
    // --print-address=1 writes the address to stdout, which is the pipe here.
    bus_ = spawn({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"}, {}, fds[1]);
    close(fds[1]);
    // Reading up to the newline also waits for the daemon to be ready, as it prints its address
    // once it listens. If it ends without printing, the address stays empty.
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    busAddress_ = line;

    environment["QRNDataDir"] = dataDir_.string();
    std::filesystem::create_directories(home_.path() / "tmp");
}

// The instance goes before the bus it is connected to. Both are reaped here, so neither is still
// using the home folder when home_ is destroyed after this body.
QuarnProcess::~QuarnProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (bus_ > 0) {
        kill(bus_, SIGTERM);
        waitpid(bus_, nullptr, 0);
    }
}

std::map<std::string, std::string> QuarnProcess::childEnvironment() const {
    // The empty values at the end take those variables out of the child's environment, through
    // mergedEnvironment().
    std::map<std::string, std::string> env = {
        {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
        {"HOME", home_.path().string()},
        {"XDG_CONFIG_HOME", (home_.path() / ".config").string()},
        {"XDG_DATA_HOME", (home_.path() / ".local" / "share").string()},
        {"XDG_CACHE_HOME", (home_.path() / ".cache").string()},
        {"XDG_RUNTIME_DIR", (home_.path() / "bus").string()},
        {"TMPDIR", (home_.path() / "tmp").string()},
        {"QRN_TEST_HOST", ""},
        {"XCTestConfigurationFilePath", ""},
        {"DBUS_STARTER_ADDRESS", ""},
    };
    // Applied last, so a test's own entry wins over the presets above.
    for (const auto& [key, value] : environment) env[key] = value;
    return env;
}

void QuarnProcess::launch(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {binary_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Appending keeps the output of earlier launches. If the log cannot be opened, the descriptor
    // is negative and spawn() leaves the output on the test's own streams.
    int log = open((home_.path() / "quarn.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // pid_ holds one process, so launch again only after the previous instance has been reaped.
    pid_ = spawn(argv, childEnvironment(), log);
    if (log >= 0) close(log);
}

// Leaves pid_ alone, so the first instance stays the one observed.
CommandResult QuarnProcess::runAgain(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {binary_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runCommand(argv, childEnvironment());
}

bool QuarnProcess::isRunning() {
    if (pid_ <= 0) return false;
    int status = 0;
    // Zero means still running. Otherwise the process has been reaped and its status dropped, so a
    // later waitForExit() gives nothing; call that first when the status matters.
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
}

std::optional<int> QuarnProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return std::nullopt;
    std::optional<int> result;
    waitUntil(
        [&] {
            int status = 0;
            // Collects the status without blocking, so that waitUntil() can keep to its timeout.
            // An instance ended by a signal gives -1, which differs from the empty result of a
            // time-out.
            if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
            result = exitStatus(status);
            pid_ = -1;
            return true;
        },
        timeout);
    return result;
}

CommandResult QuarnProcess::gdbus(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"gdbus"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Only the bus address is replaced; gdbus otherwise runs in the test's own environment.
    return runCommand(argv, {{"DBUS_SESSION_BUS_ADDRESS", busAddress_}});
}

CommandResult QuarnProcess::callIntent(const std::string& method, const std::optional<std::string>& argument) {
    std::vector<std::string> args = {"call", "--session", "--dest", "io.quarn.Browser", "--object-path",
                                     "/io/quarn/Browser", "--method", "io.quarn.Browser.Intents." + method};
    // No shell is involved, so spaces need no quoting, but gdbus still parses the text as a
    // GVariant value.
    if (argument) args.push_back(*argument);
    return gdbus(args);
}

CommandResult QuarnProcess::activateAction(const std::string& action) {
    // The "[]" is the action's empty parameter list and the "{}" the empty platform data.
    return gdbus({"call", "--session", "--dest", "io.quarn.Browser", "--object-path", "/io/quarn/Browser", "--method",
                  "org.gtk.Actions.Activate", action, "[]", "{}"});
}

bool QuarnProcess::roundTrip() {
    // The application's actions are exported from its main loop.
    return gdbus({"call", "--session", "--dest", "io.quarn.Browser", "--object-path", "/io/quarn/Browser", "--method",
                  "org.gtk.Actions.List"})
               .status == 0;
}

CommandResult QuarnProcess::activate() {
    return gdbus({"call", "--session", "--dest", "io.quarn.Browser", "--object-path", "/io/quarn/Browser", "--method",
                  "org.gtk.Application.Activate", "{}"});
}

bool QuarnProcess::isOnBus() {
    // The bus daemon answers this itself, so a true result does not show that the instance's main
    // loop is responding; roundTrip() does.
    auto result = gdbus({"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                         "--method", "org.freedesktop.DBus.NameHasOwner", "io.quarn.Browser"});
    return result.output.find("true") != std::string::npos;
}

std::vector<std::pair<std::string, std::string>> QuarnProcess::windows(bool visibleOnly) {
    std::vector<std::pair<std::string, std::string>> found;
    if (pid_ <= 0) return found;
    std::vector<std::string> search = {"xdotool", "search"};
    if (visibleOnly) search.push_back("--onlyvisible");
    search.insert(search.end(), {"--pid", std::to_string(pid_)});
    auto ids = runCommand(search);
    std::istringstream lines(ids.output);
    std::string id;
    while (std::getline(lines, id)) {
        // stdout and stderr arrive together, so only lines made up of digits are taken as window
        // ids.
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
        auto name = runCommand({"xdotool", "getwindowname", id});
        // A window can close between the search and this query; it is then left out.
        if (name.status == 0) found.emplace_back(id, trimmed(name.output));
    }
    return found;
}

std::vector<std::string> QuarnProcess::windowTitles() {
    std::vector<std::string> titles;
    for (const auto& [id, title] : windows(true)) titles.push_back(title);
    return titles;
}

// When several visible windows share the title, the first one xdotool listed is returned.
std::optional<std::string> QuarnProcess::windowNamed(const std::string& title) {
    for (const auto& [id, name] : windows(true))
        if (name == title) return id;
    return std::nullopt;
}

bool QuarnProcess::madeWindowNamed(const std::string& title) {
    for (const auto& [id, name] : windows(false))
        if (name == title) return true;
    return false;
}

void QuarnProcess::pressKey(const std::string& window, const std::string& key) {
    // The key command names no window and goes to whichever has the focus, so this has to come
    // first.
    runCommand({"xdotool", "windowfocus", window});
    runCommand({"xdotool", "key", "--clearmodifiers", key});
}

std::optional<std::string> QuarnProcess::sessionText() const {
    const auto file = dataDir_ / "Sessions" / "session.json";
    std::ifstream in(file, std::ios::binary);
    // Only a file that cannot be opened gives nothing; an empty one gives an empty text.
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

}  // namespace quarn::test
