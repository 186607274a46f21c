// A real program killed in the middle of its work, started again: it asks whether to restore
// the workplace, and Enter (the default) brings back the graph as it stood, which writes the
// same script. The program runs on its own X server (Xvfb); the key is sent to the question
// window as the window system would deliver it.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QTest::qWait(100);
    }
    return true;
}

// The top-level windows of the display, depth first, with their titles.
void CollectWindows(Display* d, Window w, std::vector<std::pair<Window, std::string>>& out) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) != 0 && name != nullptr) {
        out.emplace_back(w, name);
        XFree(name);
    }
    XTextProperty prop;
    if (XGetWMName(d, w, &prop) != 0 && prop.value != nullptr) {
        out.emplace_back(w, reinterpret_cast<const char*>(prop.value));
        XFree(prop.value);
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n) != 0) {
        for (unsigned int i = 0; i < n; ++i) {
            CollectWindows(d, children[i], out);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
}

// The first viewable window whose title holds the text.
Window FindWindow(Display* d, const std::string& title) {
    std::vector<std::pair<Window, std::string>> all;
    CollectWindows(d, DefaultRootWindow(d), all);
    for (const auto& [w, name] : all) {
        XWindowAttributes a;
        if (name.find(title) != std::string::npos && XGetWindowAttributes(d, w, &a) != 0 &&
            a.map_state == IsViewable) {
            return w;
        }
    }
    return 0;
}

void SendKey(Display* d, Window w, KeySym key) {
    for (int type : {KeyPress, KeyRelease}) {
        XKeyEvent e{};
        e.type = type;
        e.display = d;
        e.window = w;
        e.root = DefaultRootWindow(d);
        e.subwindow = None;
        e.time = CurrentTime;
        e.same_screen = True;
        e.keycode = XKeysymToKeycode(d, key);
        XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   reinterpret_cast<XEvent*>(&e));
    }
    XFlush(d);
}

} // namespace

// Xlib's short macro names clash with Qt's; nothing below needs them.
#undef None
#undef Bool
#undef Status
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef Expose
#undef Unsorted
#undef CursorShape
#undef FontChange
#undef Always
#undef Success
#undef GrayScale

class RecoveryProcessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QProcess xvfb_;
    QString display_;
    Display* x_ = nullptr;

    QString Folder() const { return dir_->path() + QStringLiteral("/prog"); }
    QString Recovery() const { return Folder() + QStringLiteral("/tov - Recovery.xml"); }

    void Start(QProcess& program) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), dir_->path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir_->path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_->path() + QStringLiteral("/config"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(Folder() + QStringLiteral("/tovalis"), {});
        QVERIFY(program.waitForStarted());
    }

    // The run script the graph file writes, as the command line prints it.
    QByteArray ScriptOf(const QString& graphFile) {
        const QString copy = dir_->path() + QStringLiteral("/graph.xml");
        QFile::remove(copy);
        QFile::copy(graphFile, copy);
        QProcess cli;
        cli.start(QStringLiteral(TOVALIS_CLI_PATH),
                  {QStringLiteral("--dir"), Folder(), QStringLiteral("script"), copy});
        cli.waitForFinished(60000);
        return cli.readAllStandardOutput();
    }

private slots:
    void initTestCase() {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (server.isEmpty()) {
            QFAIL("Xvfb is not installed: the set-up script installs it");
        }
        QVERIFY(QDir().mkpath(QStringLiteral(TOVALIS_TEST_WORK)));
        dir_ =
            std::make_unique<QTemporaryDir>(QStringLiteral(TOVALIS_TEST_WORK "/recovery-XXXXXX"));
        QVERIFY(dir_->isValid());
        // A portable program folder of its own: the program, its worker and the data.
        QVERIFY(QDir().mkpath(Folder() + QStringLiteral("/xml")));
        for (const char* binary : {TOVALIS_UI_PATH, TOVALIS_WORKER_PATH}) {
            const QString from = QString::fromUtf8(binary);
            const QString to = Folder() + QLatin1Char('/') + QFileInfo(from).fileName();
            // A hard link where the file system allows, else a copy.
            if (::link(from.toLocal8Bit().constData(), to.toLocal8Bit().constData()) != 0) {
                QVERIFY(QFile::copy(from, to));
            }
        }
        const QString data = QStringLiteral(TOVALIS_SOURCE_DIR "/data");
        for (const char* file : {"tov - Functions.xml", "tov - English.xml"}) {
            QVERIFY(QFile::copy(data + QStringLiteral("/xml/") + QLatin1String(file),
                                Folder() + QStringLiteral("/xml/") + QLatin1String(file)));
        }
        QByteArray sample = ReadAll(data + QStringLiteral("/samples/tovGRF - Sample.xml"));
        sample.replace("objectname=\"Sample\"", "objectname=\"Autoload\"");
        QFile autoload(Folder() + QStringLiteral("/xml/tovGRF - Autoload.xml"));
        QVERIFY(autoload.open(QIODevice::WriteOnly));
        autoload.write(sample);
        autoload.close();

        // A display number nobody uses.
        for (int n = 90 + static_cast<int>(QCoreApplication::applicationPid() % 100);; ++n) {
            if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
                display_ = QStringLiteral(":%1").arg(n);
                break;
            }
        }
        xvfb_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        xvfb_.start(server, {display_, QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")});
        QVERIFY(xvfb_.waitForStarted());
        QVERIFY(WaitFor(
            [this] {
                x_ = XOpenDisplay(display_.toLocal8Bit().constData());
                return x_ != nullptr;
            },
            20000));
    }

    void cleanupTestCase() {
        if (x_ != nullptr) {
            XCloseDisplay(x_);
        }
        if (xvfb_.state() != QProcess::NotRunning) {
            xvfb_.terminate();
            xvfb_.waitForFinished(5000);
        }
    }

    void AKilledProgramOffersItsWorkplaceBackAndEnterRestoresIt() {
        // First run: the start-up places the "Autoload" graph, which is a change to keep.
        QProcess first;
        Start(first);
        QVERIFY2(WaitFor([this] { return QFile::exists(Recovery()); }, 60000),
                 "the first run kept no workplace");
        QTest::qWait(500);
        const QByteArray kept = ReadAll(Recovery());
        QVERIFY(kept.contains("objectname=\"Tweak\""));
        ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));
        QVERIFY(QFile::exists(Recovery()));

        // Without the "Autoload" graph, only a restore can bring the filters back.
        QVERIFY(QFile::remove(Folder() + QStringLiteral("/xml/tovGRF - Autoload.xml")));
        QProcess second;
        Start(second);
        Window question = 0;
        QVERIFY2(WaitFor(
                     [&] {
                         question = FindWindow(x_, "Restore workplace");
                         return question != 0;
                     },
                     60000),
                 "no question came");
        QTest::qWait(500); // the box takes the keyboard once it is shown
        // Enter answers with the default: restore. The new run keeps the restored workplace.
        QVERIFY(WaitFor(
            [&] {
                if (FindWindow(x_, "Restore workplace") != 0) {
                    SendKey(x_, question, XK_Return);
                    return false;
                }
                return true;
            },
            20000));
        QVERIFY2(WaitFor(
                     [&] {
                         const QByteArray now = ReadAll(Recovery());
                         return !now.isEmpty() && now != kept;
                     },
                     20000),
                 "the restored workplace was not kept again");
        QDir folder(Folder());
        QVERIFY(folder.entryList({QStringLiteral("tov - Recovery (*")}).isEmpty());

        QFile keptFile(dir_->path() + QStringLiteral("/kept.xml"));
        QVERIFY(keptFile.open(QIODevice::WriteOnly));
        keptFile.write(kept);
        keptFile.close();
        const QByteArray script = ScriptOf(dir_->path() + QStringLiteral("/kept.xml"));
        QVERIFY2(script.contains("Tweak("), script.constData());
        QCOMPARE(ScriptOf(Recovery()), script);

        ::kill(static_cast<pid_t>(second.processId()), SIGKILL);
        QVERIFY(second.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(RecoveryProcessTest)
#include "RecoveryProcessTest.moc"
