// The JSON files of the storage folder, read through the stores' own loading: a
// damaged or hostile file must give the defaults (and be set aside), never a crash.
// The first byte picks the store, the rest is the file.

#include "FuzzScratchFolder.hpp"

#include "app/AppSettings.hpp"
#include "app/JSONFileStore.hpp"
#include "app/ProfileList.hpp"
#include "app/UserDefaults.hpp"
#include "tabs/BlockListState.hpp"
#include "tabs/DownloadRecord.hpp"
#include "tabs/SitePermissionStore.hpp"
#include "windows/UserScript.hpp"
#include "windows/Workspace.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

using namespace quarn;

namespace {

template <typename T>
void load(const std::filesystem::path& file, T defaultValue) {
    JSONFileStore<T> store(file, std::move(defaultValue));
    try {
        (void)encodeForFileStore(store.cached());
    } catch (const JsonError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto& scratch = fuzz::FuzzScratchFolder::shared();
    const auto file = scratch.path() / "store.json";
    scratch.write("store.json", std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    switch (data[0] % 8) {
        case 0: load(file, AppSettings{}); break;
        case 1: load(file, std::vector<UserScript>{}); break;
        case 2: load(file, BlockListState{}); break;
        case 3: load(file, ProfileList{}); break;
        case 4: load(file, std::vector<Workspace>{}); break;
        case 5: load(file, std::vector<DownloadRecord>{}); break;
        case 6: SitePermissionStore{file}; break;
        case 7: UserDefaults{file}; break;
    }
    scratch.clear();
    return 0;
}
