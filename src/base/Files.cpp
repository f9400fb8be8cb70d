#include "base/Files.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace quarn::files {

namespace fs = std::filesystem;

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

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
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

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

std::string randomSuffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(8, ' ');
    for (auto& c : s) c = kAlphabet[rng() % (sizeof kAlphabet - 1)];
    return s;
}

void syncFolder(const fs::path& folder) {
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
}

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

ReadResult readWholeFile(const fs::path& path) {
    ReadResult result;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        result.error = lastError();
        result.status = (errno == ENOENT || errno == ENOTDIR) ? ReadStatus::missing : ReadStatus::unreadable;
        return result;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.error = lastError();
            result.status = ReadStatus::unreadable;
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
    if (folder.empty()) return ec;
    fs::create_directories(folder, ec);
    return ec;
}

std::error_code createParentFolders(const fs::path& file) {
    return createFolders(file.parent_path());
}

std::error_code writeAtomically(const fs::path& path, std::string_view bytes) {
    fs::path folder = path.parent_path();
    fs::path temp;
    int fdNumber = -1;
    for (int attempt = 0; attempt < 100 && fdNumber < 0; ++attempt) {
        temp = folder / ("." + path.filename().string() + ".tmp-" + randomSuffix());
        // 0666 so that the umask decides, as for any newly created file.
        fdNumber = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fdNumber < 0 && errno != EEXIST) return lastError();
    }
    if (fdNumber < 0) return std::make_error_code(std::errc::file_exists);
    Fd fd(fdNumber);
    auto fail = [&] {
        auto ec = lastError();
        ::unlink(temp.c_str());
        return ec;
    };
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || fd.closeNow() != 0) return fail();
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail();
    syncFolder(folder);
    return {};
}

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
