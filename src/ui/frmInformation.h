#pragma once
// The information panel: the tool window in which the program says what it is doing and what
// the user looks at: the welcome text, category texts and errors, the generated script, a
// saved graph's description, and for a filter or user function its description with one
// editable row per parameter. It sizes its height to its content and grows and shrinks
// upwards, its bottom edge staying where it is.
#include "app/IToolWindows.h"
#include "app/WindowPlacement.h"
#include "graph/clsParameter.h"
#include "ui/ToolWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QTextEdit>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QKeyEvent;

namespace tov {

class IFileOpener;
class IWorkplaceWindow;
class clsFilter;
class clsIniFile;
class clsManDefs;
class clsManLanguages;
class clsWorkplace;

// What the panel works with; everything outlives the panel. Pointers may be null.
struct InformationPanelServices {
    InformationPanelServices(clsManLanguages& languages, clsManDefs& manDefs)
        : Languages(languages), ManDefs(manDefs) {}

    clsManLanguages& Languages;
    clsManDefs& ManDefs;
    // The graph whose script the panel shows and whose filters it edits.
    clsWorkplace* Workplace = nullptr;
    // lblOrganize and the message line.
    IWorkplaceWindow* WorkplaceWindow = nullptr;
    // Opens the help page; null: the desktop's handler.
    IFileOpener* HelpOpener = nullptr;
    // Sets a filter's parameter value (the graph's edit operation, so that an undo stack
    // sees it); null: the value is set on the filter and its tooltip refreshed here.
    std::function<void(clsFilter&, const std::string& param, const std::string& value)>
        SetParameterValue;
    // Ctrl+Z (false), Ctrl+Shift+Z and Ctrl+Y (true): the workplace's undo and redo. A field
    // with typing not yet taken over keeps the keys for its own text.
    std::function<void(bool redo)> UndoRedo;
    // The colour chooser (PickColorText); null: the desktop's.
    std::function<std::optional<std::string>(QWidget* owner)> PickColor;
    // The file chooser of a file parameter's browse button, starting at the current value;
    // null: the desktop's. Nothing when the user cancels.
    std::function<std::optional<std::string>(QWidget* owner, const std::string& current)> PickFile;
};

class frmInformation : public ToolWindow, public IInformationPanel {
    Q_OBJECT

public:
    frmInformation(InformationPanelServices services, clsIniFile& ini, bool debugMode,
                   QWidget* parent = nullptr);
    ~frmInformation() override;

    void UpdateContent(const std::string& source, const std::string& action,
                       const PanelItem& item) override;
    // Sizes and places the panel for an action; "Resize" moves it to PanelLayout.
    void SetLayout(const std::string& action);

    const std::string& CurrentAction() const { return currentAction_; }
    const std::string& CurrentSource() const { return currentSource_; }
    const std::string& CurrentTitle() const { return currentTitle_; }
    int ParamCount() const { return paramCount_; }
    int PressedIndex() const { return pressedIndex_; }
    // The help page the "[i]" button opens; empty when none.
    const std::string& HelpFile() const { return helpFile_; }
    // The message of the last refused value; empty when none is shown.
    QString ValueMessage() const { return lblParaMessage->text(); }

    // Row i's label and field (row 0 always exists).
    QLabel* lblParaType(int i) const { return rows_.at(static_cast<std::size_t>(i)).Label; }
    QLineEdit* txtParaValue(int i) const { return rows_.at(static_cast<std::size_t>(i)).Field; }
    // Row i's caption in full ("int width :"); the label may show it shortened.
    QString RowCaption(int i) const;
    // Row i's browse button; null for a parameter that names no file.
    QToolButton* cmdBrowse(int i) const { return rows_.at(static_cast<std::size_t>(i)).Browse; }

    QTextEdit* txtInformation;
    QTextEdit* txtScript;
    QTextEdit* txtDescription;
    QLabel* lblGraphDescription;
    QTextEdit* txtGraphDescription;
    QPushButton* cmdUserFuncPicture;
    BarButton* lblHelp;
    // Under the rows: why a value was refused, or a warning about one taken.
    QLabel* lblParaMessage;
    // Under the rows of a catalogue entry: that its values are the entry's defaults.
    QLabel* lblDefaults;

protected:
    void LayoutContent() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QLabel* Label = nullptr;
        QLineEdit* Field = nullptr;
        // Only for a parameter that names a file.
        QToolButton* Browse = nullptr;
        std::string Type;
        std::string Name;
        std::string Description;
        std::string Min;
        std::string Max;
        // The value as last taken over (or shown first): what a refused text falls back to.
        std::string Stored;
    };
    struct Layout {
        QRect Geometry;
        bool HasLeft = false;
        int ParamBlock = 0;  // P, pixels
        int Description = 0; // D, pixels
    };

    void OpenHelp();
    void ShowByTag(const std::string& action);
    void RemoveRows();
    Row& RowAt(int i);
    void FillRow(int i, const clsParameter& parameter);
    void RowsFromFilter(clsFilter& filter);
    void RowsFromCatalogue(const std::string& objectName);
    void LayoutRows(int width);
    int RowHeight() const;
    int RowIndexOf(QObject* watched) const;
    bool FieldEvent(int i, QEvent* event);
    // True when the key was the workplace's undo or redo and has been handed on.
    bool UndoRedoKey(const QKeyEvent& key);
    void keyPressEvent(QKeyEvent* event) override;
    void DragToSet(int i, QPoint offset, Qt::MouseButtons buttons);
    void PickColorInto(int i);
    void BrowseInto(int i);
    void RefreshFileToolTip(int i);
    void StepFromField(int i);
    void TakeOver(int i);
    void ShowValueMessage(const QString& text);
    clsFilter* LiveFilter() const;
    std::string ObjectNameOf(const PanelItem& item) const;
    void SaveGraphDescription();
    int ExtraBlockHeight(int width) const;
    int AvailableHeight(int bottom) const;
    QString Text(const char* key) const;
    WindowPlacement StoredPlacement() const;

    InformationPanelServices services_;
    clsIniFile& settings_;
    std::string currentAction_;
    std::string currentSource_;
    std::string currentTitle_;
    clsFilter* currentFilter_ = nullptr;
    std::string currentFilterKey_;
    int paramCount_ = 0;
    int filledRows_ = 0;
    int pressedIndex_ = -1;
    std::string helpFile_;
    Layout layout_;
    std::vector<Row> rows_;
    // Parameters of a catalogue object on view: the panel's own copies.
    std::vector<std::unique_ptr<clsParameter>> catalogueParams_;
    std::string shownGraphDescription_;
    bool rebuilding_ = false;
};

} // namespace tov
