#pragma once
// The workplace window: the canvas with the graph's icons and connections, the bar with the
// program's main commands and its keys, the marking rectangle and every gesture on the icons
// (select, move alone or as a group, link, trash, save as a graph).
#include "app/IWorkplaceWindow.h"
#include "graph/GraphEdits.h"
#include "ui/ToolWindow.h"
#include "ui/workplace/EditHistory.h"
#include "ui/workplace/TransPicBox.h"
#include "ui/workplace/WorkplaceCanvas.h"

#include <QLineEdit>
#include <QPoint>

#include <array>
#include <functional>
#include <string>

class QLabel;

namespace tov {

class clsConnector;
class clsFilter;
class clsIniFile;
class clsManDefs;
class clsManLanguages;
class clsRessources;
class clsWorkplace;
class IInformationPanel;
class IObjectChooser;
class IPreviewWindow;
class ITextEditor;
class IUserObjectDialog;
class QuickAdd;

// What the workplace reaches of the rest of the program. Every pointer may be null: a window
// that is not there is left out (P and O open a placeholder).
struct WorkplaceLinks {
    clsManDefs* ManDefs = nullptr;
    clsManLanguages* Languages = nullptr;
    IInformationPanel* Information = nullptr;
    IPreviewWindow* Preview = nullptr;
    IObjectChooser* Chooser = nullptr;
    IUserObjectDialog* UserDialog = nullptr;
    ITextEditor* Editor = nullptr;
    // The tool windows whose visibility the bar toggles.
    ToolWindow* ChooserWindow = nullptr;
    ToolWindow* PreviewWindow = nullptr;
    // The start-up's splash report (key I).
    QWidget* Splash = nullptr;
    // Key O: the export dialog, modal.
    std::function<void()> ExportDialog;
    // Key X and "[x]": the program ends at once.
    std::function<void()> ExitProgram;
    // A file dropped from the desktop; the drop logic lives apart from the window.
    std::function<void(const std::vector<std::string>&, int, int)> DropFiles;
};

class frmMain : public ToolWindow,
                public IWorkplaceWindow,
                public ITransPicBoxEvents,
                public ICanvasEvents,
                public IGraphEditObserver {
    Q_OBJECT

public:
    // The canvas was made before the start-up's graph manager, which holds it as its icon
    // array; the window takes it over.
    frmMain(clsIniFile& ini, bool debugMode, clsWorkplace& workplace, WorkplaceCanvas& canvas,
            WorkplaceLinks links = {}, QWidget* parent = nullptr);
    ~frmMain() override;

    void SetLinks(WorkplaceLinks links);
    GraphEdits& Edits() { return edits_; }
    EditHistory& History() { return history_; }
    QuickAdd& QuickAddField() { return *quickAdd_; }
    WorkplaceCanvas& Canvas() { return *canvas_; }

    // The shortcut handler; the chooser and the preview forward their keys here.
    void Form_KeyDown(int key, Qt::KeyboardModifiers shift);
    // Focus reports of every tool window; nothing follows from them.
    std::string Exchange(const std::string& window, const std::string& message);
    // IWorkplaceWindow
    void SetOrganizeVisible(bool visible) override;
    void ShowMessage(const std::string& text) override;

    // Icon 0 centred, 200 pixels above the window's bottom.
    void PlaceOutputNode();

    // ITransPicBoxEvents: the gestures.
    void MouseDown(int index, int button, int shift, float x, float y) override;
    void MouseMove(int index, int button, int shift, float x, float y) override;
    void MouseUp(int index, int button, int shift, float x, float y) override;
    void Click(int index) override;

    // ICanvasEvents: the marking rectangle and drops.
    void CanvasMouseDown(int button, QPointF at) override;
    void CanvasMouseMove(int buttons, QPointF at) override;
    void CanvasMouseUp(int button, QPointF at) override;
    void PaintConnections() override;
    void DropObject(const std::string& name, QPointF at) override;
    void DropFiles(const std::vector<std::string>& paths, QPointF at) override;
    void CanvasDoubleClick(QPointF at) override;

    // IGraphEditObserver: the canvas shows every change, undo and redo included.
    void Edited(const GraphEdit& edit) override;

    // Editing from the keyboard (Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y from every window; the
    // others on the workplace). Copies hold the graph-file text of the marked filters.
    void UndoEdit();
    void RedoEdit();
    void CopyMarked();
    void CutMarked();
    void PasteAt(QPointF at);
    void DuplicateMarked();
    void DeleteMarkedFilters();
    void MarkAll();
    // The search field that adds a catalogue entry at a canvas point (scene pixels).
    void OpenQuickAdd(QPointF at);
    void QuickAddPlace(const std::string& name);
    // Where the pointer is on the canvas, or the middle of what is on show when it is away.
    QPointF PointerScenePos() const;

    // Controls, named as the program has always named them.
    BarButton* lblVideo;
    BarButton* lblFunctions;
    BarButton* lblPreview;
    BarButton* lblOrganize;
    BarButton* lblExit;
    BarButton* lblMax;
    QLineEdit* txtMsg;
    QLabel* picTrash;
    QLabel* picSave;
    QLabel* picWatch;

    // Marking state.
    bool Marking = false;
    QPoint MarkStart;
    QPoint MarkEnd;
    long LastProduct = 0;

    // Gesture state.
    int DragIndex = -1;
    int ConnectIndex = -1;
    float GrabX = 0;
    float GrabY = 0;
    bool TrashArmed = false;
    bool SaveArmed = false;
    clsConnector* StartConnector = nullptr;
    clsConnector* TargetConnector = nullptr;
    clsConnector* LitConnector = nullptr;
    bool Lit = false;
    std::array<int, 4> LastLine{0, 0, 0, 0};
    bool SkipClick = false;

    // The bar's commands.
    void RunGraph();
    void ToggleChooser();
    void TogglePreview();
    void OrganizeGraph();
    void ExitProgram();
    void MaximizeOrRestore();
    void ToggleSplash();
    void OpenExport();
    void EditRunScript();

protected:
    void LayoutContent() override;

private:
    clsFilter* FilterOf(int index) const;
    TransPicBox* IconOf(int index) const { return canvas_->Icon(index); }
    void CheckTrashZone(TransPicBox& icon);
    void CheckSaveZone(TransPicBox& icon);
    void SaveSubGraph(clsFilter& filter);
    // Why a link between the two was refused: it would close a loop.
    static std::string LinkRefusal(const clsConnector& a, const clsConnector& b);
    // Why a graph may not be saved under a name (empty when it may).
    std::string NameClash(const std::string& name) const;
    void ClearLit();
    std::vector<const clsFilter*> MarkedFilters() const;
    void MarkOnly(const std::vector<int>& numbers);
    void ShowCurrentInPanel();
    void ShowError(const std::string& keyOrText);
    void ShowPlaceholder(const QString& what);
    void MessageLineClicked();
    bool eventFilter(QObject* watched, QEvent* event) override;

    clsWorkplace& wp_;
    WorkplaceCanvas* canvas_;
    GraphEdits edits_;
    EditHistory history_{edits_};
    WorkplaceLinks links_;
    bool debugMode_;
    QWidget* placeholder_ = nullptr;
    bool gestureOpen_ = false; // a press on an icon's body groups the edits until release
    bool keyFromWorkplace_ = false;
    QuickAdd* quickAdd_ = nullptr;
    QPointF quickAddAt_;
};

} // namespace tov
