/*
 * Keeps the last session, its backup and the named sessions as JSON files under one directory. At
 * start-up, load tries session.json, then the backup, and moves damaged files aside; save first
 * copies a session.json that still decodes to the backup, then replaces it. When load meets a file
 * it could not read, it sets a flag that stops later saves from overwriting that file. Named
 * sessions live in their own folder, one file each, and take no part in this recovery.
 */
#include "windows/SessionStore.hpp"

#include "app/DiagnosticsLog.hpp"
#include "base/Files.hpp"
#include "base/I18n.hpp"
#include "base/Text.hpp"

#include <algorithm>

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSessionFileName = "session.json";
constexpr std::string_view kBackupFileName = "session.backup.json";
constexpr std::string_view kSavedFolderName = "Saved";

// Any parsing or decoding error becomes an empty result, so callers handle damaged content without
// exceptions.
template <typename T>
std::optional<T> decodeRecord(std::string_view bytes) {
    try {
        return decodeJson<T>(json::parse(bytes), DateStyle::iso8601);
    } catch (const std::exception&) {
        // JsonError, or nlohmann's own errors on odd input
        return std::nullopt;
    }
}

// The record a file holds, when it was read whole and decodes.
template <typename T>
std::optional<T> decodeFile(const files::ReadResult& read) {
    // Missing, unreadable and damaged files all give nothing here; callers that must tell them
    // apart look at the read status.
    if (read.status != files::ReadStatus::ok) return std::nullopt;
    return decodeRecord<T>(read.bytes);
}

template <typename T>
std::optional<T> readRecord(const fs::path& path) {
    return decodeFile<T>(files::readWholeFile(path));
}

// Turns encoding errors into SessionStoreError, the type that failed folder creation and writes
// also throw, so callers of a save have one type to catch.
template <typename T>
std::string encodeRecord(const T& record) {
    try {
        return json::write(encodeJson(record, DateStyle::iso8601));
    } catch (const std::exception& e) {
        throw SessionStoreError(std::string("could not encode the session: ") + e.what());
    }
}

void createFolder(const fs::path& folder) {
    if (auto ec = files::createFolders(folder))
        throw SessionStoreError("could not create " + folder.string() + ": " + ec.message());
}

void writeFile(const fs::path& path, std::string_view bytes) {
    if (auto ec = files::writeAtomically(path, bytes))
        throw SessionStoreError("could not write " + path.string() + ": " + ec.message());
}

// The link itself is examined, not its target, so a dangling symbolic link counts as something. If
// the check fails, the answer is no.
bool somethingAt(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

void logUnreadable(const fs::path& path, const files::ReadResult& read) {
    writeDiagnosticLog("session", "could not read " + path.filename().string() + ": " + read.error.message() +
                                      "; it is kept as it is");
}

}  // namespace

SessionStore::NamedFile SessionStore::NamedFile::fromJson(const Json& j) {
    json::expectObject(j);
    NamedFile f;
    f.name = json::required<std::string>(j, "name");
    f.snapshot = json::required<SessionSnapshot>(j, "snapshot");
    return f;
}

Json SessionStore::NamedFile::toJson() const {
    Json j = Json::object();
    json::put(j, "name", name);
    json::put(j, "snapshot", snapshot);
    return j;
}

SessionStore::SessionStore(fs::path directory) : directory_(std::move(directory)) {
    // A failure is not reported here; save creates the folder again and throws if that fails.
    files::createFolders(directory_);
    // Only files left alone for minutes go: a save under way is never hit.
    files::removeStaleTemporaryFiles(directory_, [](std::string_view name) {
        return name == kSessionFileName || name == kBackupFileName;
    });
    files::removeStaleTemporaryFiles(savedFolder(), [](std::string_view name) { return name.ends_with(".json"); });
}

fs::path SessionStore::sessionFile() const {
    return directory_ / kSessionFileName;
}

fs::path SessionStore::backupFile() const {
    return directory_ / kBackupFileName;
}

fs::path SessionStore::savedFolder() const {
    return directory_ / kSavedFolderName;
}

void SessionStore::save(const SessionSnapshot& snapshot) {
    // Only a session.json that reads becomes the backup, so a damaged one
    // never replaces a good backup. The copy is written beside the backup and
    // renamed over it, so a backup exists at every moment once there was one.
    auto previous = files::readWholeFile(sessionFile());
    // Once the unread file has gone there is nothing left to protect, and saving may resume.
    if (keepsUnreadSession_ && previous.status == files::ReadStatus::missing) keepsUnreadSession_ = false;
    // The flag refuses the save even if the file reads well by now, because its session was never
    // loaded and would be lost.
    if (keepsUnreadSession_ || previous.status == files::ReadStatus::unreadable)
        throw SessionStoreError("not saved: " + sessionFile().string() +
                                " could not be read and is kept as it is");
    if (keepsUnreadBackup_ && !somethingAt(backupFile())) keepsUnreadBackup_ = false;
    // On a first save there is no previous file, so nothing decodes and no backup is made.
    if (!keepsUnreadBackup_ && decodeFile<SessionSnapshot>(previous))
        files::writeAtomically(backupFile(), previous.bytes);  // a failure here is not reported

    createFolder(directory_);
    // Encoding finishes before the file is touched, so a record that can't be encoded leaves
    // session.json as it was.
    auto bytes = encodeRecord(snapshot);
    writeFile(sessionFile(), bytes);
}

SessionLoadOutcome SessionStore::load() {
    auto main = files::readWholeFile(sessionFile());
    if (auto snapshot = decodeFile<SessionSnapshot>(main)) return SessionLoadOutcome::loaded(std::move(*snapshot));
    // The backup is consulted only when session.json gave no session.
    auto backup = files::readWholeFile(backupFile());
    if (main.status == files::ReadStatus::unreadable) {
        // Perhaps only for now (no descriptors left, a failing disk): nothing
        // is set aside or replaced, and the next start tries again.
        logUnreadable(sessionFile(), main);
        keepsUnreadSession_ = true;
        return SessionLoadOutcome::unreadable(decodeFile<SessionSnapshot>(backup));
    }
    // Unreadable was dealt with above, so a file that existed has content that did not decode.
    bool mainExisted = main.status != files::ReadStatus::missing;

    if (auto snapshot = decodeFile<SessionSnapshot>(backup)) {
        // Moving the damaged file away frees its name for the next save. If the program ends
        // before that save, the next load finds session.json missing and restores the backup
        // again, this time with the flag true.
        if (mainExisted) setAside(sessionFile());
        return SessionLoadOutcome::recoveredFromBackup(std::move(*snapshot), !mainExisted);
    }
    if (backup.status == files::ReadStatus::unreadable) {
        logUnreadable(backupFile(), backup);
        // From now on save leaves the backup alone but still writes session.json.
        keepsUnreadBackup_ = true;
        if (mainExisted) setAside(sessionFile());
        return SessionLoadOutcome::unreadable(std::nullopt);
    }
    // Empty requires both files to be missing; a damaged one leads to corrupt instead.
    if (!mainExisted && backup.status == files::ReadStatus::missing) return SessionLoadOutcome::empty();

    if (mainExisted) setAside(sessionFile());
    if (backup.status != files::ReadStatus::missing) setAside(backupFile());
    return SessionLoadOutcome::corrupt();
}

void SessionStore::setAside(const fs::path& file) {
    if (!somethingAt(file)) return;
    auto aside = directory_ / file.filename();
    // Gives names such as "session.json.corrupt-1700000000", with the current whole second at the
    // end to tell copies apart.
    aside += ".corrupt-" + std::to_string(wholeSecondsSince1970(std::chrono::system_clock::now()));
    files::moveAsideWithoutOverwriting(file, aside);  // on failure the file stays where it is
}

NamedSession SessionStore::saveNamed(std::string_view name, const SessionSnapshot& snapshot) {
    NamedFile file;
    file.name = std::string(text::trimWhitespace(name));
    // A name of nothing but whitespace also ends up here. The translated text is stored in the
    // file, so it stays in the language in use when the session was saved.
    if (file.name.empty()) file.name = tr("Untitled session");
    file.snapshot = snapshot;
    // The file is named by a random UUID, so two sessions may share a name, and characters in the
    // name never reach the path.
    auto fileName = Uuid::random().toString() + ".json";

    createFolder(savedFolder());
    auto bytes = encodeRecord(file);
    writeFile(savedFolder() / fileName, bytes);
    return {file.name, fileName, snapshot.savedAt, snapshot.tabCount()};
}

std::vector<NamedSession> SessionStore::namedSessions() const {
    std::vector<NamedSession> out;
    std::error_code ec;
    fs::directory_iterator it(savedFolder(), ec);
    // Before the first named save the folder may not exist; that gives an empty list, not an
    // error.
    if (ec) return out;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const auto& path = it->path();
        if (path.extension() != ".json") continue;
        auto file = readRecord<NamedFile>(path);
        // A file that does not decode is left out of the list but stays in the folder.
        if (!file) continue;
        out.push_back({file->name, path.filename().string(), file->snapshot.savedAt, file->snapshot.tabCount()});
    }
    // Newest first. Dates are stored in whole seconds, so ties can occur; tied entries keep the
    // order in which the directory was read.
    std::stable_sort(out.begin(), out.end(),
                     [](const NamedSession& a, const NamedSession& b) { return a.savedAt > b.savedAt; });
    return out;
}

std::optional<fs::path> SessionStore::namedFile(const NamedSession& session) const {
    // Entries come from the listing; a name that would leave the folder is refused.
    fs::path name(session.fileName);
    // "a/b.json" is refused because its last component, "b.json", differs from the whole. The two
    // dot names equal their own last component, so they need tests of their own.
    if (session.fileName.empty() || name != name.filename() || name == "." || name == "..") return std::nullopt;
    return savedFolder() / name;
}

std::optional<SessionSnapshot> SessionStore::loadNamed(const NamedSession& session) const {
    auto path = namedFile(session);
    if (!path) return std::nullopt;
    auto file = readRecord<NamedFile>(*path);
    if (!file) return std::nullopt;
    // Just the snapshot is returned; the name inside the file is not compared with the entry's.
    return std::move(file->snapshot);
}

void SessionStore::deleteNamed(const NamedSession& session) {
    auto path = namedFile(session);
    if (!path) return;
    std::error_code ec;
    // The error code keeps this from throwing: a file already gone or one that can't be removed is
    // passed over, and the caller is not told.
    fs::remove(*path, ec);
}

}  // namespace quarn
