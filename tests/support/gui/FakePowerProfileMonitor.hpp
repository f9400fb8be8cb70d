#pragma once

#include <gio/gio.h>

namespace quarn::test {

// A GPowerProfileMonitor whose power-saver flag the test sets (notify included).
// Returns a new reference.
GPowerProfileMonitor* createFakePowerProfileMonitor(bool powerSaver);
void setFakePowerSaver(GPowerProfileMonitor* monitor, bool powerSaver);

}  // namespace quarn::test
