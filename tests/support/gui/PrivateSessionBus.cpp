/*
 * Writes a bus configuration into a scratch folder, starts dbus-daemon on it as a child process,
 * and reads from the child's standard output the address it listens on. Only once that address is
 * in hand does the environment of this process change, so each early return leaves the inherited
 * session bus in place.
 */
#include "support/gui/PrivateSessionBus.hpp"

#include "support/ScratchFolder.hpp"

#include <gio/gio.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/prctl.h>

namespace quarn::test {

namespace {

// The bus ends with the test process, whatever way it ends.
void dieWithParent(gpointer) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

}  // namespace

bool usePrivateSessionBus() {
    // The daemon creates its socket in this folder too, so the folder has to outlast this call.
    static ScratchFolder folder("quarn-bus");  // kept for the life of the process
    const std::filesystem::path config = folder / "bus.conf";
    writeText(config,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>session</type>\n"
              "  <listen>unix:dir=" + folder.path().string() + "</listen>\n"
              "  <auth>EXTERNAL</auth>\n"
              "  <policy context=\"default\">\n"
              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
              "    <allow eavesdrop=\"true\"/>\n"
              "    <allow own=\"*\"/>\n"
              "  </policy>\n"
              "</busconfig>\n");

    // Standard output is piped because the address arrives there.
    GSubprocessLauncher* launcher =
        g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_set_child_setup(launcher, dieWithParent, nullptr, nullptr);
    const std::string configArgument = "--config-file=" + config.string();
    GError* error = nullptr;
    // With --nofork the daemon stays the direct child, so the death signal set in dieWithParent
    // and the GSubprocess handle both apply to it.
    GSubprocess* daemon = g_subprocess_launcher_spawn(launcher, &error, "dbus-daemon", configArgument.c_str(),
                                                      "--nofork", "--print-address=1", nullptr);
    g_object_unref(launcher);
    if (!daemon) {
        std::fprintf(stderr, "warning: no private session bus: %s\n", error->message);
        g_clear_error(&error);
        return false;
    }
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon));
    // Blocks until the daemon prints its line. If it exits first, the pipe ends and the address is
    // null.
    char* address = g_data_input_stream_read_line(lines, nullptr, nullptr, &error);
    g_object_unref(lines);
    // The check below goes by the address alone, so the error's text is dropped here.
    g_clear_error(&error);
    if (!address || !*address) {
        std::fprintf(stderr, "warning: no private session bus: dbus-daemon printed no address\n");
        g_free(address);
        g_subprocess_force_exit(daemon);
        g_object_unref(daemon);
        return false;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    ::unsetenv("DBUS_STARTER_ADDRESS");
    ::unsetenv("DBUS_STARTER_BUS_TYPE");
    // setenv has made its own copy.
    g_free(address);
    // `daemon` is deliberately never released: the bus lives as long as the process.
    return true;
}

}  // namespace quarn::test
