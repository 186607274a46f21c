#include "base/AtomicFile.h"

#include "base/FileIo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tov {

namespace {

std::string SystemReason(int error) {
    return std::strerror(error);
}

} // namespace

AtomicFile::AtomicFile(const std::string& path) : path_(path) {
    try {
        target_ = WriteTarget(path);
    } catch (const FileError&) {
        throw AtomicFileError(path, "too many levels of symbolic links");
    }
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        throw AtomicFileError(path, "it is a folder");
    }
    if (exists && !S_ISREG(st.st_mode)) {
        throw AtomicFileError(path, "it is not a regular file");
    }
    keepMode_ = exists;
    mode_ = exists ? (st.st_mode & 07777) : 0666;

    // Hidden, and named after the target so that a left-over one (after a power cut) says
    // what it was.
    const std::filesystem::path t(target_);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && fd_ < 0 && error == EEXIST; ++attempt) {
        std::string name = "." + t.filename().string() + ".part-";
        for (int i = 0; i < 6; ++i) {
            name += kLetters[random() % (sizeof kLetters - 1)];
        }
        temp_ = (t.parent_path() / name).string();
        // Made with the mode wanted, so that the umask applies as the kernel applies it (the
        // umask itself is never changed: other threads create files too).
        fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                     static_cast<mode_t>(mode_));
        error = fd_ < 0 ? errno : 0;
    }
    if (fd_ < 0) {
        temp_.clear();
        throw AtomicFileError(path, "cannot create a file in its folder: " + SystemReason(error));
    }
    if (keepMode_) {
        // The umask may have taken bits the old file had.
        ::fchmod(fd_, static_cast<mode_t>(mode_));
    }
}

AtomicFile::~AtomicFile() {
    Cancel();
}

void AtomicFile::Fail(const std::string& reason) {
    Cancel();
    throw AtomicFileError(path_, reason);
}

void AtomicFile::Write(std::string_view bytes) {
    if (fd_ < 0) {
        throw AtomicFileError(path_, "the file is already closed");
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(SystemReason(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

void AtomicFile::Commit() {
    if (fd_ < 0) {
        throw AtomicFileError(path_, "the file is already closed");
    }
    if (::fsync(fd_) != 0) {
        Fail(SystemReason(errno));
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        Fail(SystemReason(errno));
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        Fail(SystemReason(errno));
    }
    done_ = true;
}

void AtomicFile::Cancel() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!done_ && !temp_.empty()) {
        ::unlink(temp_.c_str());
    }
    done_ = true;
}

} // namespace tov
