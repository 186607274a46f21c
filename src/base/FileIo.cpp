#include "base/FileIo.h"

#include "base/AtomicFile.h"
#include "base/Errors.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tov {

namespace {

std::string SystemReason() {
    return std::strerror(errno);
}

} // namespace

std::optional<std::string> ReadFileWhole(const std::string& path, std::error_code& ec) {
    // Non-blocking open, so that a FIFO in place of a file is refused instead of waiting
    // forever for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        ec = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        ec = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ec = std::error_code(errno, std::generic_category());
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    ec.clear();
    return content;
}

std::string ReadFileWhole(const std::string& path) {
    std::error_code ec;
    std::optional<std::string> content = ReadFileWhole(path, ec);
    if (!content) {
        throw FileError("cannot read '" + path + "': " +
                        (ec == std::errc::invalid_argument ? std::string("it is not a regular file")
                                                           : ec.message()));
    }
    return std::move(*content);
}

std::string WriteTarget(const std::string& path) {
    std::filesystem::path target(path);
    // A chain of links is followed to its end, as the kernel would; a loop gives up.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return target.string();
        }
        std::error_code ec;
        std::filesystem::path next = std::filesystem::read_symlink(target, ec);
        if (ec) {
            throw FileError("cannot write '" + path + "': " + ec.message());
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    throw FileError("cannot write '" + path + "': too many levels of symbolic links");
}

namespace {

void WriteAll(int fd, std::string_view content, const std::string& path) {
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError("cannot write '" + path + "': " + SystemReason());
        }
        done += static_cast<std::size_t>(n);
    }
}

// A FIFO or a device the user named gets the content written into it, not replaced by a
// plain file; a FIFO nobody reads from is refused rather than waited on.
void WriteThrough(const std::string& target, std::string_view content, const std::string& path) {
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENXIO) {
            throw FileError("cannot write '" + path + "': it is a FIFO that nothing reads from");
        }
        throw FileError("cannot write '" + path + "': " + SystemReason());
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    try {
        WriteAll(fd, content, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

} // namespace

void WriteFileAtomic(const std::string& path, std::string_view content) {
    // A FIFO or device gets the content written through; everything else is replaced whole.
    const std::string target = WriteTarget(path);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
        WriteThrough(target, content, path);
        return;
    }
    AtomicFile file(path);
    file.Write(content);
    file.Commit();
}

void EnsureParentFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, ec);
    }
    if (ec) {
        throw FileError("cannot write '" + path + "': " + ec.message());
    }
}

void SaveXmlAtomic(const pugi::xml_document& doc, const std::string& path, bool indent) {
    std::ostringstream out;
    doc.save(out, "  ", indent ? pugi::format_indent : pugi::format_raw, pugi::encoding_utf8);
    WriteFileAtomic(path, out.str());
}

pugi::xml_parse_result LoadXmlFile(pugi::xml_document& doc, const std::string& path,
                                   unsigned options) {
    std::string content;
    try {
        content = ReadFileWhole(path);
    } catch (const FileError&) {
        pugi::xml_parse_result failed;
        failed.status = pugi::status_io_error;
        return failed;
    }
    return doc.load_buffer(content.data(), content.size(), options);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

} // namespace tov
