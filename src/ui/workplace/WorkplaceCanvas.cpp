/*
 * A scrolling, zoomable view of the workplace that owns the filter icons by index and draws the
 * connection lines under them. Icons live in icons_ as unique_ptrs and are only added to the
 * scene; destroyed ones wait in leaving_ until the event loop runs again. Each background paint
 * lends its painter to the receiver's PaintConnections, which draws through DrawLine, and the
 * rubber line and marking rectangle are drawn over everything. A middle-button drag pans, a press
 * on no item goes to the canvas receiver as a marking gesture, other presses go to the icons, and
 * only the empty canvas accepts drops, always as a copy.
 */
#include "ui/workplace/WorkplaceCanvas.h"

#include "graph/clsConnection.h"
#include "ui/workplace/TransPicBox.h"
#include "ui/workplace/clsRessources.h"

#include <QDragEnterEvent>
#include <QGraphicsScene>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tov {

namespace {

QColor ToQColor(ColorValue c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

const QColor Background(124, 131, 132);
const QColor MarkColor(200, 200, 20);

// Middle and other buttons give 0.
int ButtonCode(Qt::MouseButton b) {
    return b == Qt::LeftButton ? 1 : b == Qt::RightButton ? 2 : 0;
}

} // namespace

WorkplaceCanvas::WorkplaceCanvas(const clsRessources& ressources, QWidget* parent)
    : QGraphicsView(parent), res_(&ressources), scene_(new QGraphicsScene(this)) {
    setScene(scene_);
    // Icons move all the time and their lines with them: the index would only cost.
    scene_->setItemIndexMethod(QGraphicsScene::NoIndex);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lines run between icons anywhere on the canvas: every change repaints it all.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // SetZoom and ShowSceneArea place the view themselves through the scroll bars.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    // A placeholder; ShowSceneArea grows it to the viewport and the icons on the first resize.
    setSceneRect(0, 0, 1, 1);
    // Icon 0 exists and shows from the start, at z 0 below every later icon.
    CreateIcon(0).SetVisible(true);
}

WorkplaceCanvas::~WorkplaceCanvas() {
    // The scene does not own the icons; take them off before it goes.
    for (auto& [index, icon] : icons_) {
        scene_->removeItem(icon.get());
    }
    for (auto& icon : leaving_) {
        // Only those not yet taken off; DestroyIcon removes each icon before queuing it.
        if (icon->scene() != nullptr) {
            scene_->removeItem(icon.get());
        }
    }
}

void WorkplaceCanvas::SetIconEvents(ITransPicBoxEvents* events) {
    iconEvents_ = events;
    for (auto& entry : icons_) {
        // Icons created later get iconEvents_ in CreateIcon.
        entry.second->SetEvents(events);
    }
}

TransPicBox* WorkplaceCanvas::Icon(int index) const {
    auto it = icons_.find(index);
    return it == icons_.end() ? nullptr : it->second.get();
}

IFilterIcon& WorkplaceCanvas::CreateIcon(int index) {
    // Reusing an index replaces the icon there; the old one goes through the deferred deletion
    // below.
    if (Icon(index) != nullptr) {
        DestroyIcon(index);
    }
    auto icon = std::make_unique<TransPicBox>(index, *res_, iconEvents_);
    // Hidden until the caller shows it.
    icon->setVisible(false);
    // Later icons lie above earlier ones, as controls made later do.
    icon->setZValue(index == 0 ? 0 : 1);
    scene_->addItem(icon.get());
    // Taken before the move; moving the unique_ptr into the map leaves the icon's address
    // unchanged.
    TransPicBox& made = *icon;
    icons_[index] = std::move(icon);
    return made;
}

void WorkplaceCanvas::DestroyIcon(int index) {
    auto it = icons_.find(index);
    if (it == icons_.end()) {
        return;
    }
    std::unique_ptr<TransPicBox> icon = std::move(it->second);
    icons_.erase(it);
    // Detached first, so the release that may be running in this icon calls no more events and
    // raises no click.
    icon->Detach();
    scene_->removeItem(icon.get());
    // The icon may be inside its own pointer event (the trash deletes on release): it goes
    // when control is back in the event loop.
    leaving_.push_back(std::move(icon));
    // Only the first queued icon starts a timer; one zero-delay timer clears all icons queued
    // before it fires.
    if (leaving_.size() == 1) {
        QTimer::singleShot(0, this, [this] { leaving_.clear(); });
    }
    viewport()->update();
}

void WorkplaceCanvas::DrawLine(int x1, int y1, int x2, int y2, ColorValue color) {
    // painter_ is set only while drawBackground runs PaintConnections.
    if (painter_ == nullptr) {
        // Outside a paint: the next paint draws every line as it is now.
        viewport()->update();
        return;
    }
    if (x1 == x2 && y1 == y2) {
        return;
    }
    painter_->setPen(QPen(ToQColor(color), 1));
    // Half a pixel moves the 1-pixel pen onto pixel centres, so a line along whole coordinates
    // covers one pixel row instead of blurring over two under antialiasing.
    painter_->drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
    // Counts lines since the last background paint, which resets it to 0.
    ++linesPainted_;
}

void WorkplaceCanvas::SetRubberLine(std::optional<QLine> line) {
    rubberLine_ = line;
    viewport()->update();
}

void WorkplaceCanvas::SetMarkRect(std::optional<QRect> rect) {
    markRect_ = rect;
    viewport()->update();
}

void WorkplaceCanvas::drawBackground(QPainter* painter, const QRectF& rect) {
    painter->fillRect(rect, Background);
    linesPainted_ = 0;
    if (canvasEvents_ != nullptr) {
        painter->save();
        // Lines are drawn in the background pass, so the icons painted afterwards cover their
        // ends; save and restore keep the receiver's pen changes out of the rest of the paint.
        painter_ = painter;
        canvasEvents_->PaintConnections();
        painter_ = nullptr;
        painter->restore();
    }
}

void WorkplaceCanvas::drawForeground(QPainter* painter, const QRectF&) {
    if (rubberLine_) {
        painter->setPen(QPen(QColor(242, 147, 35), 1));
        const QLine& l = *rubberLine_;
        painter->drawLine(QPointF(l.x1() + 0.5, l.y1() + 0.5), QPointF(l.x2() + 0.5, l.y2() + 0.5));
    }
    if (markRect_) {
        painter->setPen(QPen(MarkColor, 1));
        painter->setBrush(Qt::NoBrush);
        // Normalized so a rectangle dragged up or left draws the same; a 5 x 5 rect at (10, 10)
        // becomes (10.5, 10.5) to (14.5, 14.5), staying on pixels 10 to 14.
        const QRect r = markRect_->normalized();
        painter->drawRect(QRectF(r).translated(0.5, 0.5).adjusted(0, 0, -1, -1));
    }
}

QRectF WorkplaceCanvas::VisibleSceneRect() const {
    return mapToScene(viewport()->rect()).boundingRect();
}

void WorkplaceCanvas::ShowSceneArea(const QRectF& visible) {
    QRectF area = visible;
    for (auto& [index, icon] : icons_) {
        if (icon->isVisible()) {
            // Visible icons widen the scene, so the scroll bars can reach every one.
            area |= icon->sceneBoundingRect();
        }
    }
    // The scene starts at the window's corner: an empty workplace never scrolls.
    area |= QRectF(0, 0, viewport()->width() / zoom_, viewport()->height() / zoom_);
    setSceneRect(area);
    // Scroll bar values are scene positions times the zoom: a left edge at 100 at zoom 1.5 gives
    // 150.
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(visible.left() * zoom_)));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(visible.top() * zoom_)));
}

void WorkplaceCanvas::FitSceneRect() {
    ShowSceneArea(VisibleSceneRect());
}

void WorkplaceCanvas::SetZoom(double zoom, QPoint anchor) {
    zoom = std::clamp(zoom, MinZoom, MaxZoom);
    // The scene point under the anchor stays under it: anchor (200, 100) over scene (400, 300) at
    // the new zoom 2 gives a top left of (300, 250).
    const QPointF fixed = mapToScene(anchor);
    zoom_ = zoom;
    setTransform(QTransform::fromScale(zoom_, zoom_));
    const QPointF topLeft = fixed - QPointF(anchor) / zoom_;
    ShowSceneArea(
        QRectF(topLeft, QSizeF(viewport()->width() / zoom_, viewport()->height() / zoom_)));
    viewport()->update();
}

void WorkplaceCanvas::ResetZoom() {
    // Anchored at the corner, so the scene point at the top left stays there.
    SetZoom(1.0, QPoint(0, 0));
    // And the graph into view: where it is out of sight, it is centred, or shown from its top
    // left corner when it is larger than the window.
    QRectF graph;
    for (auto& [index, icon] : icons_) {
        if (icon->isVisible()) {
            graph |= icon->sceneBoundingRect();
        }
    }
    const QRectF visible = VisibleSceneRect();
    if (graph.isEmpty() || visible.contains(graph)) {
        return;
    }
    constexpr qreal margin = 10;
    // Centred: graph centre (1000, 500) in an 800 x 600 view gives a top left of (600, 200).
    QPointF topLeft = graph.center() - QPointF(visible.width() / 2, visible.height() / 2);
    // A graph wider than the window with 10 units on each side shows from its left edge instead;
    // the same for height.
    if (graph.width() + 2 * margin > visible.width()) {
        topLeft.setX(graph.left() - margin);
    }
    if (graph.height() + 2 * margin > visible.height()) {
        topLeft.setY(graph.top() - margin);
    }
    ShowSceneArea(QRectF(topLeft, visible.size()));
    viewport()->update();
}

QPoint WorkplaceCanvas::ToWidget(QPointF scenePoint) const {
    // mapFromScene gives viewport coordinates; mapTo adds the viewport's offset inside this
    // widget.
    return viewport()->mapTo(this, mapFromScene(scenePoint));
}

void WorkplaceCanvas::wheelEvent(QWheelEvent* event) {
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        // Whole notches of 120 only; smaller deltas give 0 steps and no zoom, yet the event is
        // still taken so the view does not scroll. Each notch multiplies the zoom by 1.25, two
        // back divide it by 1.5625.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0) {
            SetZoom(zoom_ * std::pow(1.25, steps), event->position().toPoint());
        }
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void WorkplaceCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        panning_ = true;
        panFrom_ = event->position().toPoint();
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    // One button owns a canvas gesture until it is released; itemAt finds no item over a
    // transparent part of an icon, whose shape leaves it out.
    if (canvasButton_ == Qt::NoButton && itemAt(event->position().toPoint()) == nullptr) {
        // The empty canvas (or a transparent part of an icon): a marking begins.
        canvasButton_ = event->button();
        if (canvasEvents_ != nullptr) {
            canvasEvents_->CanvasMouseDown(ButtonCode(event->button()),
                                           mapToScene(event->position().toPoint()));
        }
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void WorkplaceCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (panning_) {
        const QPoint d = event->position().toPoint() - panFrom_;
        panFrom_ = event->position().toPoint();
        // The pointer moving right by d pixels moves the visible area left by d / zoom scene
        // units.
        ShowSceneArea(VisibleSceneRect().translated(-d.x() / zoom_, -d.y() / zoom_));
        event->accept();
        return;
    }
    if (canvasButton_ != Qt::NoButton) {
        if (canvasEvents_ != nullptr) {
            const int buttons = (event->buttons().testFlag(Qt::LeftButton) ? 1 : 0) |
                                (event->buttons().testFlag(Qt::RightButton) ? 2 : 0);
            canvasEvents_->CanvasMouseMove(buttons, mapToScene(event->position().toPoint()));
        }
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void WorkplaceCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton && panning_) {
        panning_ = false;
        viewport()->unsetCursor();
        event->accept();
        return;
    }
    // Only the release of the button that began the marking ends it.
    if (canvasButton_ != Qt::NoButton && event->button() == canvasButton_) {
        canvasButton_ = Qt::NoButton;
        if (canvasEvents_ != nullptr) {
            canvasEvents_->CanvasMouseUp(ButtonCode(event->button()),
                                         mapToScene(event->position().toPoint()));
        }
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void WorkplaceCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    // Double-clicks on icons go to the items.
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()) == nullptr) {
        if (canvasEvents_ != nullptr) {
            canvasEvents_->CanvasDoubleClick(mapToScene(event->position().toPoint()));
        }
        event->accept();
        return;
    }
    QGraphicsView::mouseDoubleClickEvent(event);
}

void WorkplaceCanvas::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    // The scene rect must cover the new viewport size.
    FitSceneRect();
}

namespace {

// A drop only ever reads what it carries, so it is taken as a copy: accepting a proposed move
// would let a file manager delete the files it dragged here.
bool AcceptAsCopy(QDropEvent* event) {
    if (!(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

bool CanvasTakes(const QMimeData* data) {
    // Either the object format or any URL list.
    return data->hasFormat(WorkplaceCanvas::ObjectMimeType()) || data->hasUrls();
}

} // namespace

void WorkplaceCanvas::dragEnterEvent(QDragEnterEvent* event) {
    if (CanvasTakes(event->mimeData())) {
        AcceptAsCopy(event);
    } else {
        event->ignore();
    }
}

void WorkplaceCanvas::dragMoveEvent(QDragMoveEvent* event) {
    // Only the canvas takes drops, not the icons on it.
    const QPoint at = event->position().toPoint();
    // Over an icon the drag is refused.
    if (CanvasTakes(event->mimeData()) && itemAt(at) == nullptr) {
        AcceptAsCopy(event);
    } else {
        event->ignore();
    }
}

void WorkplaceCanvas::dropEvent(QDropEvent* event) {
    const QPointF at = mapToScene(event->position().toPoint());
    const QMimeData* data = event->mimeData();
    if (canvasEvents_ == nullptr || itemAt(event->position().toPoint()) != nullptr ||
        !CanvasTakes(data) || !AcceptAsCopy(event)) {
        event->ignore();
        return;
    }
    // The object format wins when a drop carries both.
    if (data->hasFormat(ObjectMimeType())) {
        canvasEvents_->DropObject(QString::fromUtf8(data->data(ObjectMimeType())).toStdString(),
                                  at);
    } else {
        std::vector<std::string> paths;
        for (const QUrl& url : data->urls()) {
            // Non-local URLs are skipped; DropFiles is still called when none is left.
            if (url.isLocalFile()) {
                paths.push_back(url.toLocalFile().toStdString());
            }
        }
        canvasEvents_->DropFiles(paths, at);
    }
}

} // namespace tov
