#pragma once
// What the workplace's window tests put in place of the panel, the save dialog and the
// chooser: they record what the workplace tells them and answer as a test scripts them.
#include "app/INoticeSink.h"
#include "app/IToolWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <string>
#include <vector>

namespace tov::testfakes {

class SilentNotices : public INoticeSink {
public:
    void Information(const std::string&, const std::string&) override {}
    void Warning(const std::string&, const std::string&) override {}
};

class RecordingPanel : public IInformationPanel {
public:
    void UpdateContent(const std::string& source, const std::string& action,
                       const PanelItem& item) override {
        calls.push_back(source + "|" + action + "|" + item.Text);
        lastFilter = item.Filter;
    }
    std::vector<std::string> calls;
    clsFilter* lastFilter = nullptr;
};

class ScriptedDialog : public IUserObjectDialog {
public:
    void ShowDialog(UserObjectDialogValues& values) override {
        shown = values;
        values.DialogName = answerName;
        values.DialogPicture = "User05";
        values.DialogConfirmed = confirm;
    }
    UserObjectDialogValues shown;
    std::string answerName = "MyPair";
    bool confirm = true;
};

class RecordingChooser : public IObjectChooser {
public:
    void KillObject(const std::string& name) override { calls.push_back("kill " + name); }
    void AddObject(const std::string& group, const std::string& name) override {
        calls.push_back("add " + group + " " + name);
    }
    std::vector<std::string> calls;
};

// Where the tests leave their screenshots: beside the test binaries.
inline QString ShotFolder() {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/tmp");
    QDir().mkpath(dir);
    return dir;
}

} // namespace tov::testfakes
