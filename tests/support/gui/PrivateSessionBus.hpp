#pragma once

namespace quarn::test {

// Gives this process a D-Bus session bus of its own: starts a message bus
// with no activatable services and points DBUS_SESSION_BUS_ADDRESS at it.
// Call before anything connects to the session bus (GTK included). Nothing
// then starts behind a test's back (no keyring daemon with the real home
// folder), and test processes running side by side never meet on a bus.
// The bus ends with the process. Returns false, keeping the inherited
// session bus, when no bus could be started.
bool usePrivateSessionBus();

}  // namespace quarn::test
