// Session files: the last session, its backup and the named sessions, read through the
// session store. A damaged file must be set aside or skipped, never crash the start.
// The first byte picks the file, the rest is its content.

#include "FuzzScratchFolder.hpp"

#include "windows/SessionStore.hpp"

#include <cstdint>
#include <string_view>

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto& scratch = fuzz::FuzzScratchFolder::shared();
    const std::string_view content(reinterpret_cast<const char*>(data) + 1, size - 1);
    SessionStore store(scratch.path());
    switch (data[0] % 3) {
        case 0: scratch.write("session.json", content); break;
        case 1: scratch.write("session.backup.json", content); break;
        case 2: scratch.write("Saved/0F6C3E0A-3B7E-4D5B-9C1A-2E8F4B6D7A90.json", content); break;
    }
    (void)store.load();
    for (const auto& named : store.namedSessions()) (void)store.loadNamed(named);
    scratch.clear();
    return 0;
}
