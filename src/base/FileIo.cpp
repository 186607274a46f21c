#include "base/FileIo.h"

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
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        ec = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        content.append(buffer, n);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        ec = std::make_error_code(std::errc::io_error);
        return std::nullopt;
    }
    ec.clear();
    return content;
}

std::string ReadFileWhole(const std::string& path) {
    std::error_code ec;
    std::optional<std::string> content = ReadFileWhole(path, ec);
    if (!content) {
        throw FileError("cannot read '" + path + "': " +
                        (ec == std::errc::io_error ? std::string("read error") : ec.message()));
    }
    return std::move(*content);
}

void WriteFileAtomic(const std::string& path, std::string_view content) {
    std::string temp = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        throw FileError("cannot write '" + path + "': " + SystemReason());
    }
    // mkstemp creates 0600; a rewritten file should read like any other the user makes.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::string reason = SystemReason();
            ::close(fd);
            ::unlink(temp.c_str());
            throw FileError("cannot write '" + path + "': " + reason);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string reason = SystemReason();
        ::unlink(temp.c_str());
        throw FileError("cannot write '" + path + "': " + reason);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::string reason = SystemReason();
        ::unlink(temp.c_str());
        throw FileError("cannot write '" + path + "': " + reason);
    }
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
