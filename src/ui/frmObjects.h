#pragma once
// The object chooser: the catalogue as a tree of keyed nodes. Clicking a node shows what it
// is in the information panel; dragging an object's node onto the workplace places it.
#include "app/IToolWindows.h"
#include "ui/ToolWindow.h"

#include <QTreeWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QMimeData;

namespace tov {

class IPictureStores;
class IWorkplaceWindow;
class clsIniFile;
class clsManDefs;
class clsManLanguages;

// The drag's MIME type; the payload is the object's name in UTF-8.
inline constexpr const char* kObjectMimeType = "application/x-tovalis-object";

struct ObjectChooserServices {
    ObjectChooserServices(clsManDefs& manDefs, clsManLanguages& languages)
        : ManDefs(manDefs), Languages(languages) {}

    clsManDefs& ManDefs;
    clsManLanguages& Languages;
    // Pointers may be null.
    IInformationPanel* Panel = nullptr;
    IWorkplaceWindow* WorkplaceWindow = nullptr;
    const IPictureStores* Pictures = nullptr;
    // Runs the drag with the data and the drag picture until it is dropped or given up;
    // null: a QDrag from the tree. Tests record the drag instead.
    std::function<void(QMimeData* data, const QPixmap& picture)> RunDrag;
};

class frmObjects : public ToolWindow, public IObjectChooser {
    Q_OBJECT

public:
    frmObjects(ObjectChooserServices services, clsIniFile& ini, bool debugMode,
               QWidget* parent = nullptr);
    ~frmObjects() override;

    // Builds the tree from the catalogue. A user function or graph named like a node already
    // there gets a key of its own. Throws KeyError when two filters or categories would
    // share a key, which the definitions file keeps apart.
    void PopulateTreeControl();
    // Adds a node with key and text name as the last child of the parent's node and scrolls
    // it into view. A saved object named like a category or a fixed node gets a key of its
    // own, so that it neither fails nor takes that node's place. Throws KeyError when the
    // parent already holds the name or the parent is missing.
    void AddObject(const std::string& parentKey, const std::string& name) override;
    // Removes the node with that key and its children (for a name that got a key of its own,
    // that object's node, never the category); nothing when there is none.
    void KillObject(const std::string& key) override;
    // The name of the object whose drag started last.
    const std::string& SelectedObject() const { return selectedObject_; }
    void StopDrag();
    // The first placement, when the settings were just written: right of the workplace's
    // trash and save zones and wide enough for the longest name in the tree, fitted into the
    // screen and stored, so that the placement restored next is this one.
    void FitFirstPlacement(const QRect& workplace);
    // The width the tree needs to show every node's name whole, all nodes expanded.
    int NamesWidth() const;
    bool DragArmed() const { return dragArmed_; }

    // The node under a key (letter case ignored), or null.
    QTreeWidgetItem* Node(const std::string& key) const;
    std::string KeyOf(const QTreeWidgetItem* node) const;

    QTreeWidget* ctlTree;

protected:
    void LayoutContent() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidgetItem* AddNode(const std::string& parentKey, const std::string& key,
                             const std::string& text);
    // A user function's or graph's node; one named like a node already there gets a key of
    // its own, so that the tree is always built whole.
    QTreeWidgetItem* AddObjectNode(const std::string& parentKey, const std::string& name);
    void Forget(QTreeWidgetItem* node);
    void NodeClick(QTreeWidgetItem* node);
    bool TreeMouse(QEvent* event);
    void BeginDrag(QTreeWidgetItem* node);

    ObjectChooserServices services_;
    std::map<std::string, QTreeWidgetItem*> nodes_; // by folded key
    // Saved objects whose name was a key already: folded name -> the keys they were given.
    std::map<std::string, std::vector<std::string>> ownKeys_;
    std::string selectedObject_;
    bool dragArmed_ = false;
    QPoint pressAt_;
    QTreeWidgetItem* pressedNode_ = nullptr;
};

} // namespace tov
