/*
 * Shows the catalogue's filters, user functions and graphs as a tree in a tool window, and turns
 * clicks and drags on its nodes into panel updates, status messages and object drags. Every node
 * is found through nodes_, a map from folded key to item that AddNode fills and Forget empties,
 * while the item keeps its unfolded key in its user-role data. PopulateTreeControl rebuilds the
 * tree and both maps from scratch; AddObject and KillObject change them afterwards, with ownKeys_
 * tracking saved objects that had to take a key other than their name. A press on the tree's
 * viewport records the node, a move past the drag distance starts BeginDrag, and a release or
 * StopDrag disarms it.
 */
#include "ui/frmObjects.h"

#include "app/IWorkplaceWindow.h"
#include "app/clsManLanguages.h"
#include "base/Errors.h"
#include "base/KeyedCollection.h"
#include "catalogue/clsManDefs.h"
#include "ui/workplace/IPictureStores.h"
#include "ui/workplace/clsRessources.h"

#include <QApplication>
#include <QDrag>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

namespace tov {

namespace {

ToolWindowOptions ChooserOptions() {
    ToolWindowOptions options;
    options.Name = "frmObjects";
    options.CaptionPosition = QPoint(2, 2);
    options.SizesOnPress = true;
    options.InTaskBar = false;
    options.Background = QColor(170, 199, 214);
    return options;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Children sort by text as the tree control does, without regard to letter case.
class ChooserNode : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        const int order = QString::compare(text(0), other.text(0), Qt::CaseInsensitive);
        // Names equal but for case still get a fixed order: "abc" and "ABC" compare equal when
        // case is ignored, so the case-sensitive test puts "ABC" first.
        return order != 0 ? order < 0 : text(0) < other.text(0);
    }
};

// The three top-level nodes, each added with its own text as key; "Filters" also gets the
// "Alphabetical" child, which lists every filter a second time.
const char* const kRoots[] = {"Filters", "Userfunctions", "Graphs"};

} // namespace

frmObjects::frmObjects(ObjectChooserServices services, clsIniFile& ini, bool debugMode,
                       QWidget* parent)
    : ToolWindow(ChooserOptions(), ini, debugMode, parent), services_(std::move(services)) {
    ctlTree = new QTreeWidget(this);
    ctlTree->setObjectName(QStringLiteral("ctlTree"));
    ctlTree->setHeaderHidden(true);
    ctlTree->setColumnCount(1);
    ctlTree->setSelectionMode(QAbstractItemView::SingleSelection);
    // The tree's built-in drag stays off; TreeMouse and BeginDrag start drags themselves, so that
    // the payload is the object's name under kObjectMimeType.
    ctlTree->setDragEnabled(false);
    ctlTree->setAcceptDrops(false);
    ctlTree->setFrameShape(QFrame::NoFrame);
    ctlTree->setUniformRowHeights(true);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(8.25);
    ctlTree->setFont(font);
    // A tree receives mouse events through its viewport, not through itself, so the filter sits on
    // the viewport.
    ctlTree->viewport()->installEventFilter(this);
    connect(ctlTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* node, int) { NodeClick(node); });

    SetCaption(QStringLiteral("Objects"), QPoint(2, 2));
    SetBarToolTip(Q(services_.Languages.Text("captionbar")));
    SetGripToolTip(Q(services_.Languages.Text("sizebutton")));
    resize(150, 280);
}

frmObjects::~frmObjects() {
    // The viewport is destroyed later, with the base window's children; removing the filter first
    // keeps it from calling this window's eventFilter once this part of the window is gone.
    ctlTree->viewport()->removeEventFilter(this);
}

void frmObjects::LayoutContent() {
    // The tree fills the window above the bar.
    const QRect client = ClientRect();
    ctlTree->setGeometry(client.left(), client.top(), client.width(),
                         std::max(0, height() - BarHeight() - 2));
}

QTreeWidgetItem* frmObjects::Node(const std::string& key) const {
    // The lookup folds the key just as AddNode stores it, so "filters" finds the node added as
    // "Filters".
    const auto it = nodes_.find(FoldKey(key));
    return it == nodes_.end() ? nullptr : it->second;
}

std::string frmObjects::KeyOf(const QTreeWidgetItem* node) const {
    // Gives the key as it was passed to AddNode, not the folded form; empty for null.
    return node != nullptr ? node->data(0, Qt::UserRole).toString().toStdString() : std::string();
}

QTreeWidgetItem* frmObjects::AddNode(const std::string& parentKey, const std::string& key,
                                     const std::string& text) {
    // Keys are unique once folded: a second "Blur" or "BLUR" throws before any item is created, so
    // the map and the tree stay in step.
    if (Node(key) != nullptr) {
        throw KeyError("the object chooser has a node '" + key + "' already");
    }
    QTreeWidgetItem* parent = nullptr;
    // An empty parent key puts the node at the tree's top level.
    if (!parentKey.empty()) {
        parent = Node(parentKey);
        if (parent == nullptr) {
            throw KeyError("the object chooser has no node '" + parentKey + "'");
        }
    }
    auto* node = parent != nullptr ? new ChooserNode(parent) : new ChooserNode(ctlTree);
    node->setText(0, Q(text));
    node->setData(0, Qt::UserRole, Q(key));
    nodes_[FoldKey(key)] = node;
    return node;
}

void frmObjects::PopulateTreeControl() {
    // With sorting off, adding items does not reorder the tree while the loop below searches the
    // children of "Filters" by index.
    ctlTree->setSortingEnabled(false);
    ctlTree->clear();
    nodes_.clear();
    // pressedNode_ would otherwise point into the items that clear() just deleted.
    pressedNode_ = nullptr;
    // The old keys belong to the old tree; AddObjectNode records them again as it rebuilds.
    ownKeys_.clear();

    QFont bold = ctlTree->font();
    bold.setBold(true);
    for (const char* root : kRoots) {
        QTreeWidgetItem* node = AddNode({}, root, root);
        node->setFont(0, bold);
        if (std::string(root) == "Filters") {
            AddNode("Filters", "Alphabetical", "Alphabetical");
        }
    }

    // n numbers the filters in catalogue order, keeping their keys under "Alphabetical" apart.
    int n = 0;
    QTreeWidgetItem* filters = Node("Filters");
    for (const auto& entry : services_.ManDefs.Objects()) {
        const std::string& name = entry->ObjectName;
        if (entry->ObjectType == "filter") {
            std::string category;
            try {
                category = services_.ManDefs.ObjectProperty(name, "category");
            } catch (const FormatError&) {
                // A filter without a category stands in one without a name.
            }
            // The category node is the first child of "Filters" that reads exactly so.
            std::string categoryKey;
            // Matched by exact text, so categories that differ only in case get no shared node;
            // AddNode then throws for the second one, because their folded keys clash.
            for (int i = 0; i < filters->childCount(); ++i) {
                if (filters->child(i)->text(0) == Q(category)) {
                    categoryKey = KeyOf(filters->child(i));
                    break;
                }
            }
            if (categoryKey.empty()) {
                AddNode("Filters", category, category);
                categoryKey = category;
            }
            // The filter's own node sits under its category with its name as key, so a second
            // filter of the same name throws.
            AddNode(categoryKey, name, name);
            // The copy's key is the name plus the counter: a third filter "Blur" gets key "Blur2",
            // apart from "Blur" under its category, while its text stays "Blur" so that a click
            // still finds the object.
            AddNode("Alphabetical", name + std::to_string(n), name);
            ++n;
        } else if (entry->ObjectType == "userfunction") {
            // Unlike filters, user functions and graphs whose names clash with an existing key get
            // a key of their own instead of a throw.
            AddObjectNode("Userfunctions", name);
        } else if (entry->ObjectType == "graph") {
            AddObjectNode("Graphs", name);
        }
    }

    // Roots and children sorted once; nodes added later go to the end of their list.
    ctlTree->sortItems(0, Qt::AscendingOrder);
    for (const char* root : kRoots) {
        // Each root opens so that its first level shows; category nodes under "Filters" stay
        // collapsed.
        Node(root)->setExpanded(true);
    }
}

void frmObjects::AddObject(const std::string& parentKey, const std::string& name) {
    QTreeWidgetItem* node = AddObjectNode(parentKey, name);
    // Every ancestor is opened so that scrollToItem can reach the node; a collapsed parent would
    // hide it.
    for (QTreeWidgetItem* up = node->parent(); up != nullptr; up = up->parent()) {
        up->setExpanded(true);
    }
    ctlTree->scrollToItem(node);
}

QTreeWidgetItem* frmObjects::AddObjectNode(const std::string& parentKey, const std::string& name) {
    std::string key = name;
    if (QTreeWidgetItem* taken = Node(name); taken != nullptr) {
        QTreeWidgetItem* parent = Node(parentKey);
        // Only a clash with a node under some other parent is resolved; a missing parent, or the
        // same name already under this parent, throws.
        if (parent == nullptr || taken->parent() == parent) {
            throw KeyError("the object chooser has a node '" + name + "' under '" + parentKey +
                           "' already");
        }
        // Named like a category or one of the fixed nodes.
        key = name + " (" + parentKey + ")";
    }
    // A graph "Sharpen" added while a category "Sharpen" exists gets key "Sharpen (Graphs)" and
    // text "Sharpen".
    QTreeWidgetItem* node = AddNode(parentKey, key, name);
    if (key != name) {
        // Recorded under the folded name, so a later KillObject("Sharpen") removes this node
        // rather than the category that holds that key.
        ownKeys_[FoldKey(name)].push_back(key);
    }
    return node;
}

void frmObjects::Forget(QTreeWidgetItem* node) {
    // Children go first; deleting an item deletes its children too, so each one must leave nodes_
    // while its pointer is still valid.
    for (int i = 0; i < node->childCount(); ++i) {
        Forget(node->child(i));
    }
    nodes_.erase(FoldKey(node->data(0, Qt::UserRole).toString().toStdString()));
    // A drag armed on a removed node must not reach it afterwards.
    if (node == pressedNode_) {
        pressedNode_ = nullptr;
    }
}

void frmObjects::KillObject(const std::string& key) {
    const auto own = ownKeys_.find(FoldKey(key));
    if (own != ownKeys_.end()) {
        // The list is copied because the entry is erased before the recursive calls run.
        const std::vector<std::string> keys = own->second;
        ownKeys_.erase(own);
        for (const std::string& ownKey : keys) {
            KillObject(ownKey);
        }
        return;
    }
    QTreeWidgetItem* node = Node(key);
    if (node == nullptr) {
        return;
    }
    // Forget runs before delete, so nodes_ drops the node and its whole subtree while the pointers
    // still hold.
    Forget(node);
    delete node;
}

int frmObjects::NamesWidth() const {
    // Measured with every node expanded, as the user may open any of them; put back after.
    std::vector<QTreeWidgetItem*> collapsed;
    for (const auto& [key, node] : nodes_) {
        // Only collapsed nodes with children are opened, and only those are closed again, so the
        // user's expansion state is left as it was.
        if (node->childCount() > 0 && !node->isExpanded()) {
            collapsed.push_back(node);
            node->setExpanded(true);
        }
    }
    // Public in the item view, protected in the tree; the tree's own measure either way.
    const int names = static_cast<const QAbstractItemView*>(ctlTree)->sizeHintForColumn(0);
    // For the sum below: names 120 pixels wide, a 16-pixel scroll bar and no frame give 120 + 16 +
    // 0 + 8 = 144.
    for (QTreeWidgetItem* node : collapsed) {
        node->setExpanded(false);
    }
    // The scroll bar, the tree's frame and the window's border beside the names.
    return names + ctlTree->verticalScrollBar()->sizeHint().width() + 2 * ctlTree->frameWidth() + 8;
}

void frmObjects::FitFirstPlacement(const QRect& workplace) {
    // The zones are 100 pixels wide at the workplace's left edge.
    constexpr int kZonesRight = 1 + 100;
    constexpr int kGap = 12;
    // With the workplace at (0, 0), the window goes to (113, 12): 101 pixels for the zones plus
    // the 12-pixel gap. The width never drops below the current one.
    setGeometry(workplace.left() + kZonesRight + kGap, workplace.top() + kGap,
                std::max(width(), NamesWidth()), height());
    FitIntoScreen();
    // Stored after FitIntoScreen, so the saved geometry is the one actually shown.
    SaveGeometry();
}

void frmObjects::StopDrag() {
    // Both are cleared, so move events start nothing until a new press arms a drag again.
    dragArmed_ = false;
    pressedNode_ = nullptr;
}

void frmObjects::NodeClick(QTreeWidgetItem* node) {
    if (node == nullptr) {
        return;
    }
    const std::string text = node->text(0).toStdString();
    // Nodes whose text names no object, such as roots, categories and "Alphabetical", show the
    // information entry for their text instead.
    if (!services_.ManDefs.IsObject(text)) {
        if (services_.Panel != nullptr) {
            services_.Panel->UpdateContent({}, "Information", PanelItem::Key(text));
        }
        return;
    }
    // The lookup uses the text, not the key, so a node keyed "Sharpen (Graphs)" still finds the
    // object "Sharpen".
    const clsObject& entry = *services_.ManDefs.Objects().Item(text);
    if (services_.Panel != nullptr) {
        services_.Panel->UpdateContent("xml", entry.ObjectType, PanelItem::Key(text));
    }
    if (services_.WorkplaceWindow != nullptr) {
        services_.WorkplaceWindow->ShowMessage("|" + text);
    }
}

bool frmObjects::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ctlTree->viewport()) {
        // Every viewport event goes to TreeMouse; a false result lets the tree handle it as well.
        return TreeMouse(event);
    }
    return ToolWindow::eventFilter(watched, event);
}

bool frmObjects::TreeMouse(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        dragArmed_ = true;
        pressAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        // The drag takes the row that was pressed, not the one the pointer has reached by
        // the time the move counts as a drag.
        pressedNode_ = ctlTree->itemAt(pressAt_);
        // Returning false lets the tree still select the row and emit itemClicked.
        return false;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only with a button held: a press that was released elsewhere starts nothing, and a
        // hand's tremble over a click does not start a drag either.
        const QPoint at = mouse->position().toPoint();
        if (!dragArmed_ || mouse->buttons() == Qt::NoButton ||
            (at - pressAt_).manhattanLength() < QApplication::startDragDistance()) {
            return false;
        }
        QTreeWidgetItem* node = pressedNode_;
        if (node == nullptr) {
            return false;
        }
        const std::string text = node->text(0).toStdString();
        if (services_.WorkplaceWindow != nullptr) {
            // The pressed node's text is reported even when it names no object; such a node then
            // starts no drag.
            services_.WorkplaceWindow->ShowMessage(text);
        }
        if (!services_.ManDefs.IsObject(text)) {
            return false;
        }
        BeginDrag(node);
        // Returning true keeps this move from reaching the tree.
        return true;
    }
    case QEvent::MouseButtonRelease:
        dragArmed_ = false;
        pressedNode_ = nullptr;
        return false;
    default:
        return false;
    }
}

void frmObjects::BeginDrag(QTreeWidgetItem* node) {
    selectedObject_ = node->text(0).toStdString();
    const clsObject& entry = *services_.ManDefs.Objects().Item(selectedObject_);
    QPixmap picture;
    // Only clsRessources takes a density; any other picture store gives its plain icon.
    if (const auto* own = dynamic_cast<const clsRessources*>(services_.Pictures)) {
        // The program's own icons are drawn for the screen's density.
        picture = own->Icon(entry.Picture, ctlTree->devicePixelRatioF());
    } else if (services_.Pictures != nullptr) {
        picture = services_.Pictures->Icon(entry.Picture);
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kObjectMimeType), QByteArray::fromStdString(selectedObject_));
    if (services_.RunDrag) {
        // RunDrag does not keep the data, so it is deleted here; on the QDrag path, the drag takes
        // the data over.
        services_.RunDrag(data, picture);
        delete data;
    } else {
        auto* drag = new QDrag(ctlTree);
        drag->setMimeData(data);
        if (!picture.isNull()) {
            drag->setPixmap(picture);
            const QSizeF size = picture.deviceIndependentSize();
            // The hot spot is in device-independent pixels: a 64×64 pixmap at density 2 measures
            // 32×32 and gets hot spot (16, 16).
            drag->setHotSpot(QPoint(qRound(size.width() / 2), qRound(size.height() / 2)));
        }
        // exec blocks until the drop or cancel and offers only a copy.
        drag->exec(Qt::CopyAction);
    }
    // However the drag ended, it is over.
    StopDrag();
}

} // namespace tov
