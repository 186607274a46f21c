/*
 * Gives each test its own temporary folder, sinks that record notices and splash lines in the
 * order they arrive, and a scoped environment variable. TempDir names its folder after the running
 * test and wipes and recreates it on construction. It removes the folder again on destruction.
 * ScopedEnv saves the variable's value when built and puts it back, or unsets it, when destroyed,
 * so nested scopes undo in reverse order.
 */
#pragma once
// Small helpers shared by the tests of the settings, system and language classes.
#include "app/IMessageSink.h"
#include "app/INoticeSink.h"
#include "base/FileIo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tov::test {

// A fresh folder per test under the build's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        // The name is "Suite.Test". Parameterised tests carry slashes, as in "Inst/Suite.Test/2",
        // and these become "Inst_Suite.Test_2" so the folder stays one level deep.
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        path_ = std::filesystem::path(TOVALIS_TEST_TMP) / "app" / name;
        // Clearing first means files left by an earlier or crashed run never show up in this test.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path() const { return path_.string(); }
    // Only joins the paths; the file need not exist.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    // Writes a file (making its folders) and returns its path.
    std::string Write(const std::string& name, const std::string& content) const {
        // The name may hold subfolders, such as "share/tovalis/xml/a.xml", and the next line makes
        // them first.
        std::filesystem::path p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        WriteFileAtomic(p.string(), content);
        return p.string();
    }

private:
    std::filesystem::path path_;
};

struct Notice {
    std::string kind;
    std::string text;
    std::string title;
};

class RecordingNotices : public INoticeSink {
public:
    void Information(const std::string& text, const std::string& title) override {
        shown.push_back({"information", text, title});
    }
    void Warning(const std::string& text, const std::string& title) override {
        shown.push_back({"warning", text, title});
    }
    // One entry per call, in call order, with kind "information" or "warning".
    std::vector<Notice> shown;
};

// The splash's lines, in order.
class RecordingMessages : public IMessageSink {
public:
    void Message(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// Sets an environment variable for one scope, restoring what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The text getenv points to may change once setenv runs, so it is copied into old_ before
        // any change.
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) {
            old_ = old;
        }
        // A null value stands for "unset" rather than an empty string.
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // had_ separates a variable that was never set from one set to an empty value, so each is
        // restored as it was.
        if (had_) {
            ::setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

} // namespace tov::test
