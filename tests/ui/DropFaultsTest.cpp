// Faults that once ended the program: a dropped function text that does not read, or a folder
// that takes no file, thrown out of the canvas's drop handler. Real drop events go through the
// canvas to the real drop logic; the program must survive and show why in the panel. Behind
// the handlers, the application's last guard reports what still escapes and goes on.
#include "app/INoticeSink.h"
#include "app/IToolWindows.h"
#include "app/WorkplaceDrops.h"
#include "app/clsIniFile.h"
#include "base/FileIo.h"
#include "catalogue/clsManDefs.h"
#include "graph/clsWorkplace.h"
#include "ui/GuardedApplication.h"
#include "ui/workplace/WorkplaceCanvas.h"
#include "ui/workplace/clsRessources.h"
#include "ui/workplace/frmMain.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "WorkplaceTestFakes.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tov;
using tov::testfakes::RecordingPanel;
using tov::testfakes::SilentNotices;

namespace {

class ConfirmingDialog : public IUserObjectDialog {
public:
    void ShowDialog(UserObjectDialogValues& values) override {
        values.DialogPicture = "User05";
        values.DialogConfirmed = true;
    }
};

class NullChooser : public IObjectChooser {
public:
    void KillObject(const std::string&) override {}
    void AddObject(const std::string&, const std::string&) override {}
};

// A widget whose every event handler fails in a way nobody expected.
class FailingWidget : public QWidget {
protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            throw std::runtime_error("a handler nobody guarded");
        }
        return QWidget::event(e);
    }
};

GuardedApplication& App() {
    return *static_cast<GuardedApplication*>(QCoreApplication::instance());
}

} // namespace

class DropFaultsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    SilentNotices notices_;
    std::unique_ptr<clsIniFile> ini_;
    std::unique_ptr<clsRessources> res_;
    std::unique_ptr<clsManDefs> defs_;
    std::unique_ptr<WorkplaceCanvas> canvas_;
    std::unique_ptr<clsWorkplace> wp_;
    std::unique_ptr<frmMain> main_;
    std::unique_ptr<WorkplaceDrops> drops_;
    RecordingPanel panel_;
    ConfirmingDialog dialog_;
    NullChooser chooser_;
    UserObjectDialogValues dialogValues_;
    std::vector<std::string> escaped_;

    std::string Folder() const { return dir_.path().toStdString(); }
    std::string File(const std::string& name) const { return Folder() + "/" + name; }

    // A file drop as the desktop makes it, at an empty point of the canvas.
    void DropFile(const std::string& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        const QPoint at = canvas_->mapFromScene(QPointF(200, 150));
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(canvas_->viewport(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(canvas_->viewport(), &drop);
    }

private slots:
    void initTestCase() {
        App().SetReporter([this](const std::string& text) { escaped_.push_back(text); });
    }
    void cleanupTestCase() { App().SetReporter({}); }

    void init() {
        std::filesystem::remove_all(File("xml"));
        ini_ = std::make_unique<clsIniFile>(notices_);
        ini_->SetFullPath(File("Tovalis.ini"));
        ini_->SetSectionName("App");
        res_ = std::make_unique<clsRessources>();
        defs_ = std::make_unique<clsManDefs>();
        defs_->LoadObjects(std::string(TOVALIS_SOURCE_DIR) + "/data/xml/tov - Functions.xml");
        defs_->SetProgramFolder(Folder());
        canvas_ = std::make_unique<WorkplaceCanvas>(*res_);
        wp_ = std::make_unique<clsWorkplace>(*canvas_, nullptr);
        wp_->Options().ProgramFolder = Folder();
        wp_->SetSourceControl(canvas_->Icon0());
        wp_->Init();
        panel_ = RecordingPanel();
        escaped_.clear();
        drops_ = std::make_unique<WorkplaceDrops>(
            DropTargets{*defs_, *wp_, &panel_, &chooser_, &dialog_, &dialogValues_});
        WorkplaceLinks links;
        links.ManDefs = defs_.get();
        links.Information = &panel_;
        links.DropFiles = [this](const std::vector<std::string>& paths, int x, int y) {
            drops_->DropFiles(paths, x, y);
        };
        main_ = std::make_unique<frmMain>(*ini_, false, *wp_, *canvas_, links);
        main_->resize(640, 480);
        main_->show();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
        main_->PlaceOutputNode();
    }
    void cleanup() {
        main_.reset();
        drops_.reset();
        wp_.reset();
        canvas_.reset();
    }

    void ABadFunctionTextOrAFolderThatTakesNoFileIsShownAndTheProgramGoesOn_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("said"); // a piece of the panel's message
        QTest::newRow("four clip parameters")
            << "four.tovuf"
            << "function Four(clip a, clip b, clip c, clip d) {\n return a\n}\n"
            << "Four";
        QTest::newRow("a parameter named twice")
            << "twice.tovuf"
            << "function Twice(clip c, int n, int n) {\n return c\n}\n"
            << "Twice";
        // No file behind the name (a link to nothing): nothing to read.
        QTest::newRow("a file that does not read") << "gone.tovuf"
                                                   << ""
                                                   << "gone.tovuf";
        // A plain file where the xml folder should be: the user function cannot be written,
        // as in a read-only folder (which does not stop a user whom permissions do not).
        QTest::newRow("an xml folder that takes no file")
            << "fine.tovuf"
            << "function Fine(clip c) {\n return c\n}\n"
            << "xml";
    }
    void ABadFunctionTextOrAFolderThatTakesNoFileIsShownAndTheProgramGoesOn() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, said);
        const std::string path = File(name.toStdString());
        std::filesystem::remove(path);
        if (text.isEmpty()) {
            std::filesystem::create_symlink(File("nothing-here"), path);
        } else {
            WriteFileAtomic(path, text.toStdString());
        }
        if (name == QStringLiteral("fine.tovuf")) {
            WriteFileAtomic(File("xml"), "in the way");
        }
        const std::size_t filters = wp_->Filters().Count();

        DropFile(path);

        QVERIFY2(escaped_.empty(), escaped_.empty() ? "" : escaped_.front().c_str());
        QVERIFY(!panel_.calls.empty());
        const std::string& shown = panel_.calls.back();
        QVERIFY2(shown.rfind("|error|", 0) == 0, shown.c_str());
        QVERIFY2(shown.find(said.toStdString()) != std::string::npos, shown.c_str());
        QCOMPARE(wp_->Filters().Count(), filters);
        // Still there and still answering: a good file dropped next is placed.
        if (std::filesystem::is_regular_file(File("xml"))) {
            std::filesystem::remove(File("xml"));
        }
        const std::string good = File("good.tovuf");
        WriteFileAtomic(good, "function Good(clip c) {\n return c\n}\n");
        DropFile(good);
        QCOMPARE(wp_->Filters().Count(), filters + 1);
        QVERIFY(defs_->IsObject("Good"));
        defs_->Objects().Remove("Good");
    }

    void WhatEscapesAHandlerIsReportedAndTheEventLoopGoesOn() {
        FailingWidget widget;
        QEvent failing(QEvent::User);
        QCOMPARE(QApplication::sendEvent(&widget, &failing), false);
        QCOMPARE(escaped_.size(), std::size_t{1});
        QVERIFY2(escaped_.front().find("a handler nobody guarded") != std::string::npos,
                 escaped_.front().c_str());
        // Posted too, through the running loop.
        QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
        bool ranAfter = false;
        QTimer::singleShot(0, [&ranAfter] { ranAfter = true; });
        QTRY_VERIFY(ranAfter && escaped_.size() == 2);
    }
};

int main(int argc, char** argv) {
    GuardedApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    DropFaultsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DropFaultsTest.moc"
