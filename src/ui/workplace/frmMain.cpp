/*
 * The workplace window: it holds the canvas as a child and turns the canvas's and the icons'
 * pointer events into graph edits made through edits_. Keys come through the key handler and bar
 * buttons through signals, and both reach the same commands. The other windows and services in
 * links_ are optional, and each command checks its link before using it. Icon gestures form a
 * small state machine: MouseDown sets DragIndex or ConnectIndex, MouseMove drags filters or lights
 * a target connector, and MouseUp acts on an armed trash or save zone or on a link. MouseUp then
 * resets every gesture field and closes the undo group. After a save, the Click that follows is
 * swallowed through SkipClick.
 */
#include "ui/workplace/frmMain.h"

#include "app/IToolWindows.h"
#include "app/clsManLanguages.h"
#include "app/system/ITextEditor.h"
#include "base/Errors.h"
#include "catalogue/clsManDefs.h"
#include "graph/ConnectorGeometry.h"
#include "graph/clsWorkplace.h"
#include "graph/modCode.h"
#include "ui/workplace/QuickAdd.h"
#include "ui/workplace/clsRessources.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDate>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace tov {

namespace {

ToolWindowOptions MainOptions() {
    ToolWindowOptions o;
    o.Name = "frmMain";
    o.Background = QColor(124, 131, 132);
    o.InTaskBar = true;
    return o;
}

// Pixels from twips, as the icons report them.
float Px(float twips) {
    // Icons report positions in twips; dividing by TransPicBox::TwipsPerPixel gives scene pixels.
    return twips / TransPicBox::TwipsPerPixel;
}

int Round(double v) {
    // lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<int>(std::lround(v));
}

} // namespace

frmMain::frmMain(clsIniFile& ini, bool debugMode, clsWorkplace& workplace, WorkplaceCanvas& canvas,
                 WorkplaceLinks links, QWidget* parent)
    : ToolWindow(MainOptions(), ini, debugMode, parent), wp_(workplace), canvas_(&canvas),
      edits_(workplace), links_(std::move(links)), debugMode_(debugMode) {
    // The canvas is made outside this window and becomes its child only here. The destructor
    // detaches it again so that it outlives the window.
    canvas_->setParent(this);
    canvas_->SetIconEvents(this);
    canvas_->SetCanvasEvents(this);
    canvas_->show();
    // From here on the workplace draws its connections onto the canvas.
    wp_.SetPaintObject(canvas_);

    // Load: the gesture state, the message line, the caption and the bar.
    DragIndex = -1;
    // -1 in DragIndex and ConnectIndex means that no icon gesture is under way.
    ConnectIndex = -1;
    txtMsg = new QLineEdit(this);
    QFont small = QApplication::font();
    small.setPointSizeF(6.75);
    txtMsg->setFont(small);
    // The message line is shown only in debug mode.
    txtMsg->setVisible(debugMode);
    // The program writes the line; keys pressed there are the workplace's shortcuts.
    txtMsg->setReadOnly(true);
    setWindowTitle(QStringLiteral("Tovalis Workbench"));
    SetCaption(QStringLiteral("Workplace"), QPoint(4, 2));

    // From the grip leftwards: [m] [x] [y] Preview Functions Run.
    lblMax = AddBarButton(QStringLiteral("[m]"));
    lblExit = AddBarButton(QStringLiteral("[x]"));
    lblOrganize = AddBarButton(QStringLiteral("[y]"));
    lblPreview = AddBarButton(QStringLiteral(" | Preview | "));
    lblFunctions = AddBarButton(QStringLiteral(" | Functions | "));
    lblVideo = AddBarButton(QStringLiteral(" | Run | "));
    lblOrganize->setToolTip(QStringLiteral("Organizes current filter and childs"));
    SetLinks(links_);

    connect(lblVideo, &BarButton::clicked, this, &frmMain::RunGraph);
    connect(lblFunctions, &BarButton::clicked, this, &frmMain::ToggleChooser);
    connect(lblPreview, &BarButton::clicked, this, &frmMain::TogglePreview);
    connect(lblOrganize, &BarButton::clicked, this, &frmMain::OrganizeGraph);
    connect(lblExit, &BarButton::clicked, this, &frmMain::ExitProgram);
    connect(lblMax, &BarButton::clicked, this, &frmMain::MaximizeOrRestore);

    // The zones stay at the window's left edge whatever part of the canvas is on show.
    const clsRessources& res = canvas_->Ressources();
    auto zone = [&](const std::string& key, int top) {
        auto* label = new QLabel(this);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setGeometry(ClientRect().left(), ClientRect().top() + top, 100, 100);
        // The zone pictures use a whole-number ratio: at a ratio of 1.5 the pixmap is made at 2,
        // and at 1 or less it is made at 1.
        const qreal dpr = devicePixelRatioF() > 1 ? std::ceil(devicePixelRatioF()) : 1;
        label->setPixmap(res.Zone(key, dpr));
        label->hide();
        return label;
    };
    picTrash = zone("Trash", 0);
    picSave = zone("Save", 103);
    picWatch = zone("Save", 211); // never shown

    // keyFromWorkplace_ is true only while this window's own handler runs Form_KeyDown; keys
    // forwarded from other windows arrive with it false.
    SetKeyHandler([this](int key, Qt::KeyboardModifiers shift) {
        // The editing keys act on the workplace only; the other windows forward their keys.
        keyFromWorkplace_ = true;
        Form_KeyDown(key, shift);
        keyFromWorkplace_ = false;
    });
    quickAdd_ = new QuickAdd(this);
    quickAdd_->Chosen = [this](const std::string& name) { QuickAddPlace(name); };
    // Registers this window so that Edited runs after each change made through edits_.
    edits_.AddObserver(this);
    resize(800, 600);
}

frmMain::~frmMain() {
    edits_.RemoveObserver(this);
    // Unhooked first, so the canvas calls into nothing once this window is gone.
    canvas_->SetIconEvents(nullptr);
    canvas_->SetCanvasEvents(nullptr);
    // The canvas outlives the window: the graph manager holds its icons.
    canvas_->setParent(nullptr);
    wp_.SetPaintObject(nullptr);
}

void frmMain::SetLinks(WorkplaceLinks links) {
    links_ = std::move(links);
    // Without a language source the tooltips stay as they are; lblOrganize keeps its fixed text
    // either way.
    if (links_.Languages != nullptr) {
        auto text = [&](const char* key) {
            return QString::fromStdString(links_.Languages->Text(key));
        };
        SetBarToolTip(text("captionbar"));
        lblVideo->setToolTip(text("runbutton"));
        SetGripToolTip(text("sizebutton"));
        lblFunctions->setToolTip(text("functionbutton"));
        lblExit->setToolTip(text("exitbutton"));
        lblMax->setToolTip(text("maxbutton"));
    }
}

void frmMain::LayoutContent() {
    const QRect client = ClientRect();
    // The canvas fills the window above the bar.
    canvas_->setGeometry(client.left(), client.top(), client.width(),
                         std::max(0, client.height() - BarHeight() - 1));
    // The line starts 120 px in, past the zones. Its width is at most 400 and at most the client
    // width minus 124.
    txtMsg->setGeometry(client.left() + 120, client.top() + 4, std::min(400, client.width() - 124),
                        16);
    txtMsg->raise();
    // Raised last, so the zones lie over the canvas and the message line.
    for (QLabel* z : {picTrash, picSave, picWatch}) {
        if (z != nullptr) {
            z->raise();
        }
    }
}

void frmMain::SetOrganizeVisible(bool visible) {
    lblOrganize->setVisible(visible);
}

void frmMain::ShowMessage(const std::string& text) {
    txtMsg->setText(QString::fromStdString(text));
}

std::string frmMain::Exchange(const std::string&, const std::string&) {
    // Both arguments are ignored and an empty string is returned.
    return {};
}

void frmMain::PlaceOutputNode() {
    TransPicBox& icon = canvas_->Icon0();
    const QRect client = ClientRect();
    // Centred across the client area, 200 px above its bottom. Example: with a client 800 wide and
    // an icon 64 wide, left is (800 - 64) / 2 = 368.
    const int left = (client.width() - icon.Width()) / 2;
    const int top = client.height() - 200;
    // Before the graph manager has its output node the icon is all there is to place.
    if (wp_.Filters().Exists("V0")) {
        wp_.OutputFilter().Move(left, top);
    } else {
        icon.Move(left, top);
    }
    canvas_->FitSceneRect();
}

clsFilter* frmMain::FilterOf(int index) const {
    // Filters are keyed "V" plus the icon index, so index 3 looks up "V3". Null is returned when
    // there is no such filter.
    auto* slot = wp_.Filters().TryItem("V" + std::to_string(index));
    return slot != nullptr ? slot->get() : nullptr;
}

void frmMain::ShowError(const std::string& keyOrText) {
    if (links_.Information != nullptr) {
        links_.Information->UpdateContent("", "error", PanelItem::Key(keyOrText));
    }
    if (debugMode_) {
        txtMsg->setText(QString::fromStdString(keyOrText));
    }
}

// ---- keys and bar ----

void frmMain::Form_KeyDown(int key, Qt::KeyboardModifiers shift) {
    // Checked before everything else and whatever the key's source, so Ctrl+0 resets the zoom from
    // any window that forwards its keys.
    if (key == Qt::Key_0 && shift.testFlag(Qt::ControlModifier)) {
        canvas_->ResetZoom();
        return;
    }
    const bool here = keyFromWorkplace_;
    if (shift.testFlag(Qt::ControlModifier)) {
        // Editing keys never fall through to the letters' commands (Ctrl+X does not end the
        // program).
        switch (key) {
        case Qt::Key_Z:
            // Ctrl+Shift+Z redoes and Ctrl+Z undoes. Both, and Ctrl+Y, work from any window, while
            // the commands below act only on keys from the workplace.
            shift.testFlag(Qt::ShiftModifier) ? RedoEdit() : UndoEdit();
            return;
        case Qt::Key_Y:
            RedoEdit();
            return;
        case Qt::Key_C:
            if (here) {
                CopyMarked();
            }
            return;
        case Qt::Key_X:
            if (here) {
                CutMarked();
            }
            return;
        case Qt::Key_V:
            if (here) {
                PasteAt(PointerScenePos());
            }
            return;
        case Qt::Key_D:
            if (here) {
                DuplicateMarked();
            }
            return;
        case Qt::Key_A:
            if (here) {
                MarkAll();
            }
            return;
        default:
            break;
        }
    }
    // Delete and Tab act only when the key comes from the workplace itself.
    if (here && key == Qt::Key_Delete) {
        DeleteMarkedFilters();
        return;
    }
    if (here && key == Qt::Key_Tab && !shift.testFlag(Qt::ControlModifier)) {
        OpenQuickAdd(PointerScenePos());
        return;
    }
    // Single-letter commands act from any window and with any modifier. Ctrl combinations not
    // handled above also land here, so Ctrl+R runs the graph.
    switch (key) {
    case Qt::Key_R:
    case Qt::Key_Space:
        RunGraph();
        break;
    case Qt::Key_F:
        ToggleChooser();
        break;
    case Qt::Key_P:
        TogglePreview();
        break;
    case Qt::Key_X:
        ExitProgram();
        break;
    case Qt::Key_M:
        MaximizeOrRestore();
        break;
    case Qt::Key_I:
        ToggleSplash();
        break;
    case Qt::Key_O:
        OpenExport();
        break;
    case Qt::Key_S:
        EditRunScript();
        break;
    default:
        break;
    }
}

void frmMain::RunGraph() {
    // Only tov::Error is caught and shown; any other exception passes on.
    try {
        wp_.ExecuteGraph();
    } catch (const Error& e) {
        ShowError(e.what());
    }
}

void frmMain::ToggleChooser() {
    ToolWindow* w = links_.ChooserWindow;
    if (w == nullptr) {
        ShowPlaceholder(QStringLiteral("The object chooser is not part of this build yet."));
        return;
    }
    // Showing the chooser restores its saved placement first. The placement is saved after either
    // toggle.
    if (w->isVisible()) {
        w->hide();
    } else {
        w->RestorePlacement(true, true);
        w->show();
    }
    w->SavePlacement();
}

void frmMain::TogglePreview() {
    ToolWindow* w = links_.PreviewWindow;
    if (w == nullptr) {
        ShowPlaceholder(QStringLiteral("The preview window is not part of this build yet."));
        return;
    }
    w->setVisible(!w->isVisible());
    // The preview's placement is saved only when it has just been hidden.
    if (!w->isVisible()) {
        w->SavePlacement();
    }
}

void frmMain::OrganizeGraph() {
    edits_.Organize();
    canvas_->FitSceneRect();
    canvas_->viewport()->update();
}

void frmMain::ExitProgram() {
    if (links_.ExitProgram) {
        links_.ExitProgram();
    } else {
        QCoreApplication::exit(0);
    }
}

void frmMain::MaximizeOrRestore() {
    QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (s == nullptr) {
        return;
    }
    // The window counts as maximized when its width equals the screen's. It then goes back to its
    // saved placement; otherwise it covers the screen's full geometry, not only its available
    // area.
    if (width() == s->geometry().width()) {
        RestorePlacement(true, true);
    } else {
        setGeometry(QRect(s->geometry().topLeft(), s->geometry().size()));
    }
    // The tool windows' bars come back onto the screen with the workplace's.
    for (QWidget* other :
         {static_cast<QWidget*>(links_.ChooserWindow), static_cast<QWidget*>(links_.PreviewWindow),
          dynamic_cast<QWidget*>(links_.Information)}) {
        // The Information link is an interface, hence dynamic_cast. qobject_cast then leaves out
        // null links and anything that is not a ToolWindow.
        if (auto* tool = qobject_cast<ToolWindow*>(other); tool != nullptr && tool->isVisible()) {
            tool->FitIntoScreen();
        }
    }
}

void frmMain::ToggleSplash() {
    if (links_.Splash == nullptr) {
        return;
    }
    if (links_.Splash->isVisible()) {
        links_.Splash->hide();
    } else {
        // In front of the tool windows, some of which stay on top.
        links_.Splash->show();
        links_.Splash->raise();
        links_.Splash->activateWindow();
    }
}

void frmMain::OpenExport() {
    if (links_.ExportDialog) {
        links_.ExportDialog();
    } else {
        ShowPlaceholder(QStringLiteral("Export to a video file is not part of this build yet."));
    }
}

void frmMain::EditRunScript() {
    if (links_.Editor == nullptr) {
        return;
    }
    const std::string error = links_.Editor->OpenText(wp_.RunFilePath());
    if (!error.empty()) {
        ShowError(error);
    }
}

void frmMain::ShowPlaceholder(const QString& what) {
    if (placeholder_ == nullptr) {
        // The label is made on first use as a parentless tool window and is deleted later, once
        // this window is destroyed.
        placeholder_ = new QLabel(nullptr);
        placeholder_->setAttribute(Qt::WA_DeleteOnClose, false);
        placeholder_->setWindowFlags(Qt::Tool);
        placeholder_->setWindowTitle(QStringLiteral("Tovalis Workbench"));
        placeholder_->setContentsMargins(16, 16, 16, 16);
        connect(this, &QObject::destroyed, placeholder_, &QObject::deleteLater);
    }
    static_cast<QLabel*>(placeholder_)->setText(what);
    placeholder_->setVisible(!placeholder_->isVisible() ||
                             static_cast<QLabel*>(placeholder_)->text() != what);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    // What is typed into the quick-add field is a name, not the window's commands.
    if (quickAdd_ != nullptr &&
        (watched == quickAdd_ || watched == static_cast<QObject*>(quickAdd_->Field()) ||
         watched == static_cast<QObject*>(quickAdd_->List()) ||
         watched == static_cast<QObject*>(quickAdd_->List()->viewport()))) {
        return QWidget::eventFilter(watched, event);
    }
    // Tab opens the quick-add field instead of moving the focus.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        // ToolWindow still sees the Tab, but returning true keeps Qt from handling it, so the
        // focus stays where it is.
        ToolWindow::eventFilter(watched, event);
        return true;
    }
    // The frame filters every event of the program for the window's key preview; the message
    // line's clicks are among them.
    if (watched == txtMsg && event->type() == QEvent::MouseButtonPress) {
        MessageLineClicked();
    }
    return ToolWindow::eventFilter(watched, event);
}

void frmMain::MessageLineClicked() {
    // Nothing happens outside debug mode or without a dialog link.
    if (!debugMode_ || links_.UserDialog == nullptr) {
        return;
    }
    UserObjectDialogValues values;
    values.DialogName = "Graph-" + modCode::RandomName();
    values.DialogHeading = "New Graph";
    values.DialogDescription =
        "created: " + QDate::currentDate().toString(Qt::ISODate).toStdString();
    values.DialogPicture = "User01";
    links_.UserDialog->ShowDialog(values);
}

// ---- marking rectangle ----

void frmMain::CanvasMouseDown(int, QPointF at) {
    // A click on the empty canvas takes the frame off every filter.
    wp_.UnMarkAll();
    Marking = true;
    // The start corner is rounded to whole scene pixels. MarkEnd begins equal to it, so an empty
    // rectangle is recorded until the pointer moves.
    MarkStart = QPoint(Round(at.x()), Round(at.y()));
    MarkEnd = MarkStart;
}

void frmMain::CanvasMouseMove(int, QPointF at) {
    if (!Marking) {
        return;
    }
    const QPoint p(Round(at.x()), Round(at.y()));
    // A move is skipped when the rounded product x*y equals the last one. Example: after (10, 20),
    // a move to (20, 10) also gives 200 and is skipped.
    const long product = static_cast<long>(std::lround(at.x() * at.y()));
    if (product == LastProduct) {
        return;
    }
    // The rectangle runs from the press point to the pointer, and the workplace marks the filters
    // that these two corners take in.
    canvas_->SetMarkRect(QRect(MarkStart, p));
    MarkEnd = p;
    wp_.MarkFilters(MarkStart.x(), MarkStart.y(), p.x(), p.y());
    LastProduct = product;
}

void frmMain::CanvasMouseUp(int, QPointF) {
    // Releasing clears the overlay and ends the marking; the filters marked so far stay marked.
    canvas_->SetMarkRect(std::nullopt);
    Marking = false;
}

void frmMain::PaintConnections() {
    wp_.PaintGraph();
}

void frmMain::DropObject(const std::string& name, QPointF at) {
    if (links_.ManDefs == nullptr) {
        return;
    }
    auto* entry = links_.ManDefs->Objects().TryItem(name);
    if (entry == nullptr) {
        return; // not a catalogue object (any more): nothing to place
    }
    try {
        // The filter's top-left is put 16 px up and left of the drop point.
        edits_.Place(**entry, Round(at.x()) - 16, Round(at.y()) - 16);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    // The scene is fitted even when placing failed.
    canvas_->FitSceneRect();
}

void frmMain::DropFiles(const std::vector<std::string>& paths, QPointF at) {
    if (!links_.DropFiles) {
        return;
    }
    // A function text that does not read, or a folder that takes no file, stops the drop
    // there; what was placed before stays.
    try {
        links_.DropFiles(paths, Round(at.x()), Round(at.y()));
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    canvas_->FitSceneRect();
}

void frmMain::CanvasDoubleClick(QPointF at) {
    OpenQuickAdd(at);
}

// ---- editing ----

void frmMain::Edited(const GraphEdit& edit) {
    canvas_->FitSceneRect();
    canvas_->viewport()->update();
    // Plain edits leave the panel alone; only undo and redo refresh it.
    if (edit.Direction != GraphEdit::Way::Do) {
        // The panel may show a filter or a value that the step changed.
        ShowCurrentInPanel();
    }
}

void frmMain::ShowCurrentInPanel() {
    if (links_.Information == nullptr) {
        return;
    }
    const std::vector<const clsFilter*> marked = MarkedFilters();
    // Exactly one marked non-output filter is shown in the panel; no mark or several marks show
    // the Start page.
    if (marked.size() == 1) {
        links_.Information->UpdateContent("workplace", "filter",
                                          PanelItem::Of(*const_cast<clsFilter*>(marked[0])));
    } else {
        links_.Information->UpdateContent("", "Start", PanelItem{});
    }
}

void frmMain::UndoEdit() {
    try {
        history_.Undo();
    } catch (const Error& e) {
        ShowError(e.what());
    }
}

void frmMain::RedoEdit() {
    try {
        history_.Redo();
    } catch (const Error& e) {
        ShowError(e.what());
    }
}

std::vector<const clsFilter*> frmMain::MarkedFilters() const {
    std::vector<const clsFilter*> marked;
    for (const auto& f : wp_.Filters()) {
        // The output filter is never counted, even when marked.
        if (!f->IsOutput() && f->IsMarked()) {
            marked.push_back(f.get());
        }
    }
    return marked;
}

void frmMain::MarkOnly(const std::vector<int>& numbers) {
    // Numbers with no filter behind them are skipped.
    wp_.UnMarkAll();
    for (int n : numbers) {
        if (clsFilter* f = FilterOf(n)) {
            f->SetMarked(true);
        }
    }
}

void frmMain::CopyMarked() {
    const std::vector<const clsFilter*> marked = MarkedFilters();
    if (marked.empty()) {
        return; // the output node alone is never copied
    }
    try {
        QGuiApplication::clipboard()->setText(QString::fromStdString(wp_.GraphText(marked)));
    } catch (const Error& e) {
        ShowError(e.what());
    }
}

void frmMain::CutMarked() {
    if (MarkedFilters().empty()) {
        return;
    }
    CopyMarked();
    DeleteMarkedFilters();
}

void frmMain::PasteAt(QPointF at) {
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    try {
        // The filters just pasted become the only marked ones. A FormatError gets its own message,
        // and any other Error is shown as it is.
        MarkOnly(edits_.PlaceText(text, Round(at.x()), Round(at.y())));
    } catch (const FormatError&) {
        ShowError("The clipboard holds no graph of filters: nothing was pasted.");
    } catch (const Error& e) {
        ShowError(e.what());
    }
}

void frmMain::DuplicateMarked() {
    const std::vector<const clsFilter*> marked = MarkedFilters();
    if (marked.empty()) {
        return;
    }
    // The copies go 24 px down and right of the marked group's upper-left corner. Example: filters
    // at (100, 50) and (80, 120) give a top-left of (80, 50), so the text is placed at (104, 74).
    int left = marked.front()->Left();
    int top = marked.front()->Top();
    for (const clsFilter* f : marked) {
        left = std::min(left, f->Left());
        top = std::min(top, f->Top());
    }
    constexpr int Offset = 24; // down and right, so the copies do not hide the originals
    try {
        MarkOnly(edits_.PlaceText(wp_.GraphText(marked), left + Offset, top + Offset));
    } catch (const Error& e) {
        ShowError(e.what());
    }
}

void frmMain::DeleteMarkedFilters() {
    try {
        // DeleteMarked returns how many filters went; the panel is reset only when this is above
        // 0.
        if (edits_.DeleteMarked() > 0 && links_.Information != nullptr) {
            // The panel may show a filter that is gone.
            links_.Information->UpdateContent("", "Start", PanelItem{});
        }
    } catch (const Error& e) {
        ShowError(e.what());
    }
}

void frmMain::MarkAll() {
    // Marks every filter, the output filter too, though MarkedFilters still leaves it out.
    for (auto& f : wp_.Filters()) {
        f->SetMarked(true);
    }
}

QPointF frmMain::PointerScenePos() const {
    const QPoint inView = canvas_->viewport()->mapFromGlobal(QCursor::pos());
    // The pointer's scene position when the pointer is over the viewport; otherwise the scene
    // point at the viewport's centre.
    if (canvas_->viewport()->rect().contains(inView)) {
        return canvas_->mapToScene(inView);
    }
    return canvas_->mapToScene(canvas_->viewport()->rect().center());
}

void frmMain::OpenQuickAdd(QPointF at) {
    if (links_.ManDefs == nullptr) {
        return;
    }
    // Kept for QuickAddPlace, which places the chosen object there.
    quickAddAt_ = at;
    // Scene point to canvas-widget pixels, then to this window's coordinates, where the quick-add
    // field opens.
    const QPoint inWindow = canvas_->mapTo(this, canvas_->ToWidget(at));
    quickAdd_->Open(inWindow, QuickAddSearch(QuickAddSearch::EntriesOf(*links_.ManDefs)));
}

void frmMain::QuickAddPlace(const std::string& name) {
    if (links_.ManDefs == nullptr) {
        return;
    }
    auto* entry = links_.ManDefs->Objects().TryItem(name);
    if (entry == nullptr) {
        return;
    }
    const clsObject& object = **entry;
    bool takesClip = false;
    // The object takes a clip when any of its parameters has paramtype "clip".
    for (const pugi::xml_node& p : object.xmlParamNodes) {
        takesClip = takesClip || std::string_view(p.attribute("paramtype").value()) == "clip";
    }
    // One filter selected: the new one goes below it, fed by it, as the next step of a chain.
    clsFilter* feeder = nullptr;
    const std::vector<const clsFilter*> marked = MarkedFilters();
    // A chain step needs one marked filter, the output filter unmarked, an object that takes a
    // clip, and an object that is not a graph.
    if (marked.size() == 1 && !wp_.OutputFilter().IsMarked() && takesClip &&
        object.ObjectType != "graph") {
        feeder = const_cast<clsFilter*>(marked.front());
    }
    try {
        // Everything done while step is in scope, the place and the link together, forms one edit
        // group.
        GraphEdits::Group step(edits_);
        clsFilter* made = nullptr;
        if (feeder != nullptr) {
            // Placed 96 px below the feeder at the same left. The feeder's parent connector is
            // then linked to the new filter's first input, if it has one.
            made = edits_.Place(object, feeder->Left(), feeder->Top() + 96);
            if (made != nullptr && !made->InputList().empty()) {
                edits_.Link(*feeder->ParentConnector(), *made->InputList().front());
            }
        } else {
            made = edits_.Place(object, Round(quickAddAt_.x()) - 16, Round(quickAddAt_.y()) - 16);
        }
        // Whatever this step placed becomes the only marked set.
        MarkOnly(edits_.Placed());
        if (made != nullptr && links_.Information != nullptr) {
            links_.Information->UpdateContent("workplace", "filter", PanelItem::Of(*made));
        }
    } catch (const Error& e) {
        ShowError(e.what());
    }
}

// ---- gestures on the icons ----

void frmMain::MouseDown(int index, int button, int, float x, float y) {
    TransPicBox* icon = IconOf(index);
    if (icon == nullptr) {
        return;
    }
    // The right button only records DragIndex. MouseMove reacts only to the left button bit, so a
    // right drag moves nothing.
    if (button == 2) {
        DragIndex = index;
        return;
    }
    if (button != 1) {
        return;
    }
    // A press in a connector strip starts a link, not a drag. The connector under the pointer is
    // looked up with index -1 and mode "Start", and ConnectIndex is set only if one is found.
    if (ConnectorGeometry::InConnectorZone(Px(y))) {
        // A connector strip: the connector under the pointer, in scene pixels.
        const QPointF at = icon->pos() + QPointF(Px(x), Px(y));
        LitConnector = nullptr;
        StartConnector = wp_.CanConnect(-1, static_cast<int>(std::floor(at.x())),
                                        static_cast<int>(std::floor(at.y())), "Start");
        if (StartConnector != nullptr) {
            ConnectIndex = index;
        }
        return;
    }
    DragIndex = index;
    // The grab point in the icon's own pixels, so later moves keep the same part of the icon under
    // the pointer.
    GrabX = Px(x);
    GrabY = Px(y);
    // Every change from here to the release is one step to undo.
    if (!gestureOpen_) {
        edits_.BeginGroup();
        gestureOpen_ = true;
    }
    // Where to go back to after a save; a framed icon drags its marked group along.
    if (clsFilter* f = FilterOf(index)) {
        // OldX and OldY are where MouseUp puts the filter back after a save.
        f->OldX = f->Left();
        f->OldY = f->Top();
    }
}

void frmMain::ClearLit() {
    // The highlight is removed from the lit connector's icon only while one is lit; both fields
    // are cleared either way.
    if (Lit && LitConnector != nullptr) {
        if (TransPicBox* lit = IconOf(LitConnector->Filter().Index())) {
            lit->MarkConnector(0, "Reset");
        }
    }
    LitConnector = nullptr;
    Lit = false;
}

static std::string ModeFor(const clsConnector& start) {
    // A drag from a parent connector looks for a child, and a drag from a child looks for a
    // parent.
    return start.IsParent() ? "toChild" : "toParent";
}

void frmMain::MouseMove(int index, int button, int, float x, float y) {
    // Only moves with the left button bit set, on the icon being dragged or connected, are
    // handled.
    if ((button & 1) == 0 || (index != DragIndex && index != ConnectIndex)) {
        return;
    }
    TransPicBox* icon = IconOf(index);
    if (icon == nullptr) {
        return;
    }
    const QPointF at = icon->pos() + QPointF(Px(x), Px(y));
    if (index == ConnectIndex && StartConnector != nullptr) {
        // The rubber line runs from the start connector's hot spot to the pointer in scene pixels.
        LastLine = {StartConnector->HotSpotX(), StartConnector->HotSpotY(), Round(at.x()),
                    Round(at.y())};
        canvas_->SetRubberLine(QLine(LastLine[0], LastLine[1], LastLine[2], LastLine[3]));
        clsConnector* target =
            wp_.CanConnect(index, static_cast<int>(std::floor(at.x())),
                           static_cast<int>(std::floor(at.y())), ModeFor(*StartConnector));
        if (target != nullptr) {
            if (Lit && LitConnector != target) {
                ClearLit(); // the pointer went straight from one target to the next
            }
            if (TransPicBox* t = IconOf(target->Filter().Index())) {
                t->MarkConnector(target->MarkColor(), target->ConnectType());
            }
            LitConnector = target;
            Lit = true;
        } else {
            ClearLit();
        }
        return;
    }
    if (index != DragIndex) {
        return;
    }
    clsFilter* f = FilterOf(index);
    if (f == nullptr) {
        return;
    }
    if (f->IsMarked()) {
        // The pointer's offset from the grab point moves the whole marked group. Example: grabbed
        // at (10, 10), with the pointer now at (13, 12) in the icon, the group moves by (3, 2).
        edits_.MoveMarked(Round(Px(x) - GrabX), Round(Px(y) - GrabY));
        CheckTrashZone(*icon);
        // A clicked filter is framed: it is saved from the save zone like any other.
        CheckSaveZone(*icon);
    } else {
        // An unmarked filter moves alone, to its position plus the same offset, and the
        // connections are repainted at once.
        edits_.Move(*f, Round(f->Left() - GrabX + Px(x)), Round(f->Top() - GrabY + Px(y)));
        wp_.PaintGraph();
        CheckTrashZone(*icon);
        CheckSaveZone(*icon);
    }
}

void frmMain::CheckTrashZone(TransPicBox& icon) {
    const QPoint at = canvas_->ToWidget(icon.pos());
    // Armed when the icon's top-left is within 40 x 40 px of the canvas's top-left corner, the
    // icon is not icon 0, and the output filter is not marked.
    TrashArmed = !wp_.OutputFilter().IsMarked() && icon.Index() != 0 && at.x() < 40 && at.y() < 40;
    picTrash->setVisible(TrashArmed);
}

void frmMain::CheckSaveZone(TransPicBox& icon) {
    const QPoint at = canvas_->ToWidget(icon.pos());
    // Armed when the icon's left is under 40 px and its top lies strictly between 100 and 160 px.
    SaveArmed = at.x() < 40 && 100 < at.y() && at.y() < 160;
    picSave->setVisible(SaveArmed);
}

void frmMain::MouseUp(int index, int, int, float x, float y) {
    TransPicBox* icon = IconOf(index);
    clsFilter* filter = FilterOf(index);
    // The release acts on the trash first, then on the save zone, then on a pending link.
    if (TrashArmed) {
        // A marked filter takes every marked filter with it. An unmarked one is deleted alone,
        // unless it is the output filter.
        if (filter != nullptr && filter->IsMarked()) {
            edits_.DeleteMarked();
        } else if (filter != nullptr && !filter->IsOutput()) {
            edits_.Delete(*filter);
        }
        picTrash->hide();
        TrashArmed = false;
        // The panel may show a filter that is gone.
        if (links_.Information != nullptr) {
            links_.Information->UpdateContent("", "Start", PanelItem{});
        }
    } else if (SaveArmed) {
        if (filter != nullptr) {
            SaveSubGraph(*filter);
        }
        picSave->hide();
        SaveArmed = false;
        // After the save the filter, or its marked group by the same offset, goes back to where
        // the drag began.
        if (filter != nullptr && icon != nullptr && icon->IsMarked()) {
            edits_.MoveMarked(filter->OldX - filter->Left(), filter->OldY - filter->Top());
        } else if (filter != nullptr) {
            edits_.Move(*filter, filter->OldX, filter->OldY);
        }
    } else if (StartConnector == nullptr) {
        canvas_->SetRubberLine(std::nullopt);
    } else if (icon != nullptr) {
        const QPointF at = icon->pos() + QPointF(Px(x), Px(y));
        TargetConnector =
            wp_.CanConnect(index, static_cast<int>(std::floor(at.x())),
                           static_cast<int>(std::floor(at.y())), ModeFor(*StartConnector));
        if (TargetConnector != nullptr) {
            // Refused when it would close a cycle: then nothing changes, and the panel says
            // why.
            if (edits_.Link(*StartConnector, *TargetConnector) == nullptr) {
                ShowError(LinkRefusal(*StartConnector, *TargetConnector));
            }
            if (TransPicBox* t = IconOf(TargetConnector->Filter().Index())) {
                t->MarkConnector(0, "Reset");
            }
            canvas_->SetRubberLine(std::nullopt);
            LastLine = {0, 0, 0, 0};
            wp_.PaintGraph();
        } else {
            canvas_->SetRubberLine(std::nullopt);
        }
    } else {
        canvas_->SetRubberLine(std::nullopt);
    }
    // The gesture state is reset whatever the release did.
    ClearLit();
    DragIndex = -1;
    ConnectIndex = -1;
    GrabX = 0;
    GrabY = 0;
    StartConnector = nullptr;
    TargetConnector = nullptr;
    // Closing the group makes every move and delete of this gesture one undo step.
    if (gestureOpen_) {
        gestureOpen_ = false;
        edits_.EndGroup();
    }
    canvas_->FitSceneRect();
    canvas_->viewport()->update();
}

void frmMain::SaveSubGraph(clsFilter& filter) {
    // A count of "0" gives the error key errDrop04, and nothing is saved.
    if (wp_.CountGraphFilter(filter, 0) == "0") {
        ShowError("errDrop04");
        // The Click that follows this release will be swallowed.
        SkipClick = true;
        return;
    }
    if (links_.UserDialog == nullptr) {
        return; // no dialog to name the graph with: nothing is saved
    }
    UserObjectDialogValues values;
    // The output filter is offered under the name "Autoload"; any other filter gets a random
    // "Graph-" name.
    values.DialogName = filter.IsOutput() ? "Autoload" : "Graph-" + modCode::RandomName();
    values.DialogHeading = "New Graph";
    values.DialogDescription =
        "created: " + QDate::currentDate().toString(Qt::ISODate).toStdString();
    values.DialogPicture.clear();
    // The dialog can test names itself, and the chosen name is checked again below.
    values.NameCheck = [this](const std::string& name) { return NameClash(name); };
    links_.UserDialog->ShowDialog(values);
    if (!values.DialogConfirmed) {
        ShowError("generic01");
        SkipClick = true;
        return;
    }
    // Whatever dialog was shown, no graph takes the place of another object.
    if (const std::string clash = NameClash(values.DialogName); !clash.empty()) {
        ShowError(clash);
        SkipClick = true;
        return;
    }
    try {
        const std::string name = wp_.Savegraph(filter, values.DialogName, values.DialogPicture,
                                               values.DialogDescription);
        if (links_.ManDefs == nullptr) {
            return;
        }
        // An object already in the catalogue under this name is removed, from the chooser too. The
        // graph is then loaded from ProgramFolder, xml, "tovGRF - <name>.xml".
        if (links_.ManDefs->IsObject(name)) {
            links_.ManDefs->Objects().Remove(name);
            if (links_.Chooser != nullptr) {
                links_.Chooser->KillObject(name);
            }
        }
        const std::string sep = wp_.Options().PathSeparator;
        links_.ManDefs->LoadUserGraph(wp_.Options().ProgramFolder + sep + "xml" + sep +
                                      "tovGRF - " + name + ".xml");
        if (links_.Chooser != nullptr) {
            links_.Chooser->AddObject("Graphs", name);
        }
        // The panel's old message (a refused name, a cancel) goes; the click that ends the
        // gesture would show the filter instead of saying so.
        if (links_.Information != nullptr) {
            links_.Information->UpdateContent(
                "workplace", "Information",
                PanelItem::Key("The graph '" + name +
                               "' was saved; the object chooser lists it "
                               "under Graphs."));
        }
        SkipClick = true;
    } catch (const Error& e) {
        ShowError(e.what());
        SkipClick = true;
    }
}

std::string frmMain::LinkRefusal(const clsConnector& a, const clsConnector& b) {
    // Whichever connector is the parent counts as the output side of the refused link.
    const clsConnector& output = a.IsParent() ? a : b;
    const clsConnector& input = a.IsParent() ? b : a;
    auto named = [](const clsFilter& f) { return f.ObjectName + " (" + f.Variable + ")"; };
    return "No link from " + named(output.Filter()) + " to " + named(input.Filter()) + ": " +
           named(input.Filter()) + " already feeds " + named(output.Filter()) +
           ", so the link would close a loop.";
}

std::string frmMain::NameClash(const std::string& name) const {
    if (links_.ManDefs == nullptr) {
        return {};
    }
    const std::string holder = links_.ManDefs->NameTakenBy(name);
    // An empty holder means the name is free, and an empty string is returned.
    if (holder.empty()) {
        return {};
    }
    return "The name '" + name + "' is taken by " + holder +
           "; please choose another name for the graph.";
}

void frmMain::Click(int index) {
    // Exactly one click is swallowed, and the flag is cleared with it.
    if (SkipClick) {
        SkipClick = false;
        return;
    }
    clsFilter* filter = FilterOf(index);
    if (filter == nullptr) {
        return;
    }
    // The wait cursor covers writing the preview file.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // A preview frame is made only for a filter other than the output, while the preview is
        // visible, and when WritePreviewFile returns 1.
        if (index != 0 && links_.Preview != nullptr && links_.Preview->PreviewVisible() &&
            wp_.WritePreviewFile(filter) == 1) {
            links_.Preview->ShowVideoFrame();
        }
    } catch (const Error& e) {
        ShowError(e.what());
    }
    // This filter becomes the only marked one.
    wp_.MarkOneFilter(*filter);
    if (links_.Information != nullptr) {
        // The output filter shows the Script page; any other filter shows its own page.
        if (index != 0) {
            links_.Information->UpdateContent("workplace", "filter", PanelItem::Of(*filter));
        } else {
            links_.Information->UpdateContent("workplace", "Script", PanelItem{});
        }
    }
    QApplication::restoreOverrideCursor();
}

} // namespace tov
