#pragma once
// What the tests of the information panel, the chooser and the user-object dialog share: a
// small catalogue on disk, the program's single instances over it, and stand-ins for the
// workplace window, the desktop's "Open" and the picture stores.
#include "app/INoticeSink.h"
#include "app/IWorkplaceWindow.h"
#include "app/clsIniFile.h"
#include "app/clsManLanguages.h"
#include "app/system/LinuxSystemFacts.h"
#include "app/system/clsSystem.h"
#include "base/FileIo.h"
#include "catalogue/clsManDefs.h"
#include "graph/HeadlessIcons.h"
#include "graph/IWorkplaceServices.h"
#include "graph/clsWorkplace.h"
#include "ui/workplace/IPictureStores.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tov {
namespace test {

// Screenshots go to the build's tests/tmp/ui, beside the test programs.
inline QString ScreenshotPath(const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/tmp/ui");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

// The catalogue, language and graph files of these tests.
inline std::string DataFile(const std::string& name) {
    return std::string(TOVALIS_SOURCE_DIR) + "/tests/ui/data/" + name;
}

class SilentNotices : public INoticeSink {
public:
    void Information(const std::string&, const std::string&) override {}
    void Warning(const std::string&, const std::string&) override {}
};

class FakeWorkplaceWindow : public IWorkplaceWindow {
public:
    void SetOrganizeVisible(bool visible) override { organizeVisible = visible; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool organizeVisible = false;
    std::vector<std::string> messages;
};

class RecordingOpener : public IFileOpener {
public:
    void OpenFile(const std::string& path) override { opened.push_back(path); }
    std::vector<std::string> opened;
};

// Pictures drawn on the spot: a face is a coloured square with its key's first letters, so
// that a screenshot shows which is which.
class FakePictures : public IPictureStores {
public:
    explicit FakePictures(std::vector<std::string> keys) : keys_(std::move(keys)) {}
    std::vector<std::string> FilterPictureKeys() const override { return keys_; }
    QPixmap Picture(const std::string& key) const override { return Face(key, 64); }
    QPixmap Icon(const std::string& key) const override { return Face(key, 32); }

    static QPixmap Face(const std::string& key, int size) {
        QPixmap pixmap(size, size);
        // The icon mask colour: what the tray must leave transparent.
        pixmap.fill(QColor(242, 147, 35));
        QPainter painter(&pixmap);
        const uint hash = qHash(QString::fromStdString(key));
        painter.setBrush(QColor::fromHsv(static_cast<int>(hash % 360), 120, 200));
        painter.setPen(QColor(30, 30, 30));
        painter.drawRoundedRect(QRect(6, size / 8 + 2, size - 13, size * 3 / 4 - 4), 6, 6);
        QFont font = painter.font();
        font.setPixelSize(size / 5);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter,
                         QString::fromStdString(key).left(size / 16 + 1));
        return pixmap;
    }

private:
    std::vector<std::string> keys_;
};

// The single instances the windows lean on, over files in a fresh folder.
struct PanelWorld {
    QTemporaryDir dir;
    SilentNotices notices;
    LinuxSystemFacts facts;
    clsSystem system{facts};
    clsIniFile ini{notices};
    clsManLanguages languages{system};
    clsManDefs defs;
    HeadlessIconArray icons;
    RecordingSurface surface;
    clsWorkplace workplace{icons, &surface};
    std::string definitionsPath;
    std::string docsRoot;

    PanelWorld() {
        const std::string root = dir.path().toStdString();
        ini.SetFullPath(root + "/Tovalis.ini");
        ini.SetSectionName("App");
        QDir(dir.path()).mkpath(QStringLiteral("xml"));
        QDir(dir.path()).mkpath(QStringLiteral("docs/English/corefilters"));
        definitionsPath = root + "/xml/tov - Functions.xml";
        for (const char* file : {"tov - Functions.xml", "tov - English.xml", "tovGRF - Soft.xml",
                                 "tovUF - Twice.xml"}) {
            WriteFileAtomic(root + "/xml/" + file, ReadFileWhole(DataFile(file)));
        }
        docsRoot = root + "/docs/";
        WriteFileAtomic(docsRoot + "English/corefilters/sample.htm", "<html>help</html>");
        languages.SetCurLanguage("English");
        languages.SetAviSynthDocuRoot(docsRoot);
        languages.LoadXml(root + "/xml/tov - English.xml");
        defs.SetProgramFolder(root);
        defs.LoadObjects(definitionsPath);
        defs.LoadUserGraph(root + "/xml/tovGRF - Soft.xml");
        defs.LoadUserFunction(root + "/xml/tovUF - Twice.xml");
        workplace.SetSourceControl(icons.Icon0());
        workplace.Options().ProgramFolder = root;
        workplace.Init();
    }

    clsFilter& Place(const std::string& name, int x = 100, int y = 100) {
        return *workplace.NewObject(*defs.Objects().Item(name), x, y);
    }
    std::string ReadFile(const std::string& path) const { return ReadFileWhole(path); }
};

} // namespace test
} // namespace tov
