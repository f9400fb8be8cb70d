/*
 * Runs a gnome-keyring-daemon of its own for a test, with its home, data and runtime folders in
 * scratch space, and unlocks it with a password written to its standard input. The constructor
 * returns only once the session bus offers an unlocked default collection, and throws otherwise.
 * libsecret caches its service proxy for the whole process, so that proxy is dropped before the
 * daemon starts and after it stops. The daemon registers on whatever session bus this process
 * uses, so a private bus has to be set up beforehand if the user's own keyring is to be left
 * alone.
 */
#include "support/gui/TestKeyring.hpp"

#include "support/gui/GuiTest.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <sys/prctl.h>

namespace quarn::test {

namespace fs = std::filesystem;

namespace {

// The longest wait for the daemon to offer its keyring.
constexpr auto kStartTimeout = std::chrono::seconds(20);

// Helper processes end with the test process, whatever way it ends.
void dieWithParent(gpointer) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// Takes ownership of `error`, which may be null; its message is copied before it is freed.
std::runtime_error failure(const std::string& what, GError* error) {
    std::string message = what + (error ? std::string(": ") + error->message : std::string());
    g_clear_error(&error);
    return std::runtime_error(message);
}

// Waits for the process to end, so nothing of it is still running on return. The pointer is
// nulled, which makes a second call do nothing.
void stop(GSubprocess*& process) {
    if (!process) return;
    g_subprocess_send_signal(process, SIGTERM);
    g_subprocess_wait(process, nullptr, nullptr);
    g_clear_object(&process);
}

// True once the session bus's Secret Service offers an unlocked default collection.
bool loginKeyringReady() {
    // This is polled while the daemon starts, so a failed call just means not ready yet. The error
    // is cleared after each call because GLib expects a null one for the next.
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (!service) return false;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    g_clear_error(&error);
    g_object_unref(service);
    if (!collection) return false;
    const bool ready = !secret_collection_get_locked(collection);
    g_object_unref(collection);
    return ready;
}

}  // namespace

TestKeyring::TestKeyring() {
    const fs::path home = home_ / "home";
    const fs::path runtime = home_ / "run";
    fs::create_directories(home / ".local" / "share");
    fs::create_directories(runtime);
    // A runtime directory must be accessible to its owner alone (mode 0700).
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);

    // Forget the proxy of an earlier keyring.
    secret_service_disconnect();

    GSubprocessLauncher* launcher = g_subprocess_launcher_new(GSubprocessFlags(
        G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    // These settings affect only the child; this process keeps its own environment.
    g_subprocess_launcher_set_child_setup(launcher, dieWithParent, nullptr, nullptr);
    g_subprocess_launcher_setenv(launcher, "HOME", home.c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", (home / ".local" / "share").c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "XDG_CONFIG_HOME", (home / ".config").c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "XDG_CACHE_HOME", (home / ".cache").c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
    // An inherited value would point at the control folder of another running keyring daemon.
    g_subprocess_launcher_unsetenv(launcher, "GNOME_KEYRING_CONTROL");
    GError* error = nullptr;
    // --foreground keeps the daemon our direct child, so stop() reaches it; --replace takes over
    // from a daemon already running, and --unlock makes it read the password.
    daemon_ = g_subprocess_launcher_spawn(launcher, &error, "gnome-keyring-daemon", "--foreground", "--replace",
                                          "--unlock", "--components=secrets", nullptr);
    g_object_unref(launcher);
    if (!daemon_) throw failure("cannot start gnome-keyring-daemon", error);

    // The daemon reads the login password from its standard input.
    GOutputStream* input = g_subprocess_get_stdin_pipe(daemon_);
    // The password goes without a terminating zero, and closing the pipe marks its end.
    g_output_stream_write_all(input, password, std::char_traits<char>::length(password), nullptr, nullptr, nullptr);
    g_output_stream_close(input, nullptr, nullptr);

    // Another process is starting: wait until its keyring is there, or it ended.
    runMainLoopUntil([&] { return loginKeyringReady() || !g_subprocess_get_identifier(daemon_); }, kStartTimeout);
    // The wait ends on success, on the daemon's exit or on timeout; asking once more tells success
    // from the other two.
    if (!loginKeyringReady()) {
        // The destructor does not run when a constructor throws, so its steps are repeated here.
        stop(daemon_);
        secret_service_disconnect();
        throw std::runtime_error("gnome-keyring-daemon did not offer an unlocked login keyring");
    }
}

TestKeyring::~TestKeyring() {
    stop(daemon_);
    secret_service_disconnect();
}

void TestKeyring::lockDefaultCollection() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) throw failure("no Secret Service", error);
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    if (!collection) {
        g_object_unref(service);
        throw failure("no default collection", error);
    }
    // A one-element list on the stack, so there is no list to free.
    GList objects{collection, nullptr, nullptr};
    const int locked = secret_service_lock_sync(service, &objects, nullptr, nullptr, &error);
    g_object_unref(collection);
    g_object_unref(service);
    // The call returns how many objects were locked, so anything but 1 is a failure; `error` may
    // be null then, which failure() allows.
    if (locked != 1) throw failure("cannot lock the default collection", error);
}

}  // namespace quarn::test
