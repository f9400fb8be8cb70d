/*
 * Reads whole files, replaces files atomically and moves files aside without overwriting. A write
 * goes to a temporary file beside its target, which is then renamed over it;
 * removeStaleTemporaryFiles() recognises leftovers by the same name pattern, so the naming and the
 * parsing have to change together. Failures are reported as error codes or empty results. A
 * process-wide slot lets a ReadOverride answer reads in place of the disk.
 */
#include "base/Files.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <random>
#include <vector>

namespace quarn::files {

namespace fs = std::filesystem;

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Owns a descriptor and closes it on leaving scope; a negative number stands for a failed open and
// is left alone.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now and reports the error of close (which may report a failed write).
    int closeNow() {
        int rc = ::close(fd_);
        // Set even when close fails, so the destructor doesn't close a number that may since
        // belong to another file.
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

// write() may take only part of the bytes, so the loop goes on with what is left. On failure errno
// is still that of write(), for the caller to report.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A temporary file of writeAtomically is named "." + target + ".tmp-" + suffix.
constexpr std::string_view kTemporaryMarker = ".tmp-";
constexpr std::string_view kSuffixAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kSuffixLength = 8;

std::string randomSuffix() {
    // One generator per thread, so no lock is needed.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string s(kSuffixLength, ' ');
    for (auto& c : s) c = kSuffixAlphabet[rng() % kSuffixAlphabet.size()];
    return s;
}

// In the target's own folder, because rename() can't cross file systems.
fs::path temporaryFileFor(const fs::path& path) {
    return path.parent_path() /
           ("." + path.filename().string() + std::string(kTemporaryMarker) + randomSuffix());
}

// The name of the file a temporary file was written for, or nothing when
// `name` is not the name of one.
std::optional<std::string_view> temporaryTarget(std::string_view name) {
    const size_t tail = kTemporaryMarker.size() + kSuffixLength;
    // The leading dot, at least one character of target name and the 13 of marker and suffix.
    // ".a.tmp-abcd1234" has just these 15 and gives "a".
    if (name.size() < 2 + tail || name.front() != '.') return std::nullopt;
    const std::string_view suffix = name.substr(name.size() - kSuffixLength);
    if (name.substr(name.size() - tail, kTemporaryMarker.size()) != kTemporaryMarker) return std::nullopt;
    if (!std::ranges::all_of(suffix, [](char c) { return kSuffixAlphabet.find(c) != std::string_view::npos; }))
        return std::nullopt;
    // A view into `name`, valid only as long as the caller keeps that string.
    return name.substr(1, name.size() - 1 - tail);
}

struct ReadOverrideSlot {
    std::mutex lock;
    ReadOverride::Reader reader;
};

ReadOverrideSlot& readOverrideSlot() {
    static ReadOverrideSlot slot;
    return slot;
}

// Makes a rename in the folder last through a crash. This is best effort: a failure is not
// reported.
void syncFolder(const fs::path& folder) {
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
}

// Sets err only when it returns false; EEXIST there means that the target name is taken, whichever
// of the two methods was used.
bool renameNoReplace(const fs::path& from, const fs::path& to, int& err) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    err = errno;
    if (err != EINVAL && err != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) {
        err = errno;
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

}  // namespace

ReadOverride::ReadOverride(Reader reader) {
    std::lock_guard lock(readOverrideSlot().lock);
    readOverrideSlot().reader = std::move(reader);
}

// Empties the slot instead of restoring an earlier reader, so overrides don't nest.
ReadOverride::~ReadOverride() {
    std::lock_guard lock(readOverrideSlot().lock);
    readOverrideSlot().reader = nullptr;
}

ReadResult readWholeFile(const fs::path& path) {
    ReadOverride::Reader reader;
    {
        // The reader is copied out so that it runs without the lock held. When it gives no answer,
        // the file is read from disk.
        std::lock_guard lock(readOverrideSlot().lock);
        reader = readOverrideSlot().reader;
    }
    if (reader)
        if (auto answer = reader(path)) return std::move(*answer);

    ReadResult result;
    // Non-blocking so that opening a FIFO never waits for a writer.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        result.error = lastError();
        // ENOTDIR means that a parent in the path is not a folder, so the file can't exist there
        // either.
        result.status = (errno == ENOENT || errno == ENOTDIR) ? ReadStatus::missing : ReadStatus::unreadable;
        return result;
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the check applies to the very file that is read.
    if (::fstat(fd.get(), &info) != 0) {
        result.error = lastError();
        result.status = ReadStatus::unreadable;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.error = std::make_error_code(S_ISDIR(info.st_mode) ? std::errc::is_a_directory
                                                                  : std::errc::invalid_argument);
        result.status = ReadStatus::unreadable;
        return result;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.error = lastError();
            result.status = ReadStatus::unreadable;
            // A failed read gives no bytes at all, never the first part of a file.
            result.bytes.clear();
            return result;
        }
        if (n == 0) break;
        result.bytes.append(buf, static_cast<size_t>(n));
    }
    result.status = ReadStatus::ok;
    return result;
}

std::error_code createFolders(const fs::path& folder) {
    std::error_code ec;
    // A bare file name has an empty parent path, meaning the current folder, so there is nothing
    // to create.
    if (folder.empty()) return ec;
    fs::create_directories(folder, ec);
    return ec;
}

std::error_code createParentFolders(const fs::path& file) {
    return createFolders(file.parent_path());
}

// The order matters: the data is written and synced before the rename, so the target name holds
// either the old content or the whole new one, and the folder is synced last to keep the rename
// itself. Any failure before the rename takes effect leaves the target as it was.
std::error_code writeAtomically(const fs::path& path, std::string_view bytes) {
    fs::path folder = path.parent_path();
    fs::path temp;
    int fdNumber = -1;
    // O_EXCL makes open fail on a name already in use; only then is another suffix tried.
    for (int attempt = 0; attempt < 100 && fdNumber < 0; ++attempt) {
        temp = temporaryFileFor(path);
        // 0666 so that the umask decides, as for any newly created file.
        fdNumber = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fdNumber < 0 && errno != EEXIST) return lastError();
    }
    if (fdNumber < 0) return std::make_error_code(std::errc::file_exists);
    Fd fd(fdNumber);
    auto fail = [&] {
        // Saved first, because unlink() may change errno.
        auto ec = lastError();
        ::unlink(temp.c_str());
        return ec;
    };
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || fd.closeNow() != 0) return fail();
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail();
    syncFolder(folder);
    return {};
}

void removeStaleTemporaryFiles(const fs::path& folder, const std::function<bool(std::string_view)>& isTarget,
                               std::chrono::seconds age) {
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    std::vector<fs::path> stale;
    const auto now = fs::file_time_type::clock::now();
    // A folder that can't be opened sets ec, so the loop is skipped and nothing is removed.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto target = temporaryTarget(name);
        if (!target || !isTarget(*target)) continue;
        std::error_code statError;
        // symlink_status() doesn't follow links, so a link with a matching name is left alone.
        if (it->symlink_status(statError).type() != fs::file_type::regular || statError) continue;
        const auto changed = fs::last_write_time(it->path(), statError);
        // A younger file may belong to a write still under way. One dated in the future gives a
        // negative age and is kept too.
        if (statError || now - changed < age) continue;
        stale.push_back(it->path());
    }
    // Removed after the listing: a folder that changes while it is read may list entries twice or not at all.
    for (const auto& path : stale) ::unlink(path.c_str());
}

// Tries `to` itself, then "-1", "-2" and so on after the full name: if a.json is taken, the file
// becomes a.json-1. Returns the name used, or nothing on an error other than a taken name or after
// 1000 tries.
std::optional<fs::path> moveAsideWithoutOverwriting(const fs::path& from, const fs::path& to) {
    fs::path candidate = to;
    for (int n = 1; n <= 1000; ++n) {
        int err = 0;
        if (renameNoReplace(from, candidate, err)) {
            syncFolder(candidate.parent_path());
            return candidate;
        }
        if (err != EEXIST) return std::nullopt;
        candidate = to;
        candidate += "-" + std::to_string(n);
    }
    return std::nullopt;
}

}  // namespace quarn::files
