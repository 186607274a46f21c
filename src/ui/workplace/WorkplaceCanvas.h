#pragma once
// The workplace's canvas: a view on a scene whose units are the workplace's pixels, shown at
// 1:1 unless the user zooms (Ctrl+wheel, 25% to 400%, about the pointer; Ctrl+0 back to 1:1).
// The middle button pans; scroll bars appear when the graph outgrows the window. It holds the
// filter icons (the icon array of the graph manager) and draws the connections, the rubber
// line and the marking rectangle afresh on every paint, so nothing depends on erasing.
#include "graph/IFilterIcon.h"
#include "graph/IPaintSurface.h"

#include <QGraphicsView>
#include <QLine>
#include <QRect>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tov {

class clsRessources;
class TransPicBox;
class ITransPicBoxEvents;

// What the window hears from the empty canvas, positions in scene pixels. Buttons as the
// icons report them (left 1, right 2).
class ICanvasEvents {
public:
    virtual ~ICanvasEvents() = default;
    virtual void CanvasMouseDown(int button, QPointF at) = 0;
    virtual void CanvasMouseMove(int buttons, QPointF at) = 0;
    virtual void CanvasMouseUp(int button, QPointF at) = 0;
    // Every paint redraws the connections through this.
    virtual void PaintConnections() = 0;
    // A drag from the chooser (the object's name) or from the desktop (local paths).
    virtual void DropObject(const std::string& name, QPointF at) = 0;
    virtual void DropFiles(const std::vector<std::string>& paths, QPointF at) = 0;
    // A double-click on the empty canvas.
    virtual void CanvasDoubleClick(QPointF) {}
};

class WorkplaceCanvas : public QGraphicsView, public IIconArray, public IPaintSurface {
    Q_OBJECT

public:
    static constexpr double MinZoom = 0.25;
    static constexpr double MaxZoom = 4.0;
    // The drag type of a catalogue object from the chooser; its payload is the name.
    static const char* ObjectMimeType() { return "application/x-tovalis-object"; }

    // Icon 0 exists from the start; the others come and go through the graph manager.
    explicit WorkplaceCanvas(const clsRessources& ressources, QWidget* parent = nullptr);
    ~WorkplaceCanvas() override;

    void SetIconEvents(ITransPicBoxEvents* events);
    void SetCanvasEvents(ICanvasEvents* events) { canvasEvents_ = events; }
    const clsRessources& Ressources() const { return *res_; }

    TransPicBox& Icon0() { return *Icon(0); }
    TransPicBox* Icon(int index) const;
    std::size_t IconCount() const { return icons_.size(); }

    IFilterIcon& CreateIcon(int index) override;
    void DestroyIcon(int index) override;
    void DrawLine(int x1, int y1, int x2, int y2, ColorValue color) override;

    // Overlays drawn on every paint; none when empty.
    void SetRubberLine(std::optional<QLine> line);
    std::optional<QLine> RubberLine() const { return rubberLine_; }
    void SetMarkRect(std::optional<QRect> rect);
    std::optional<QRect> MarkRect() const { return markRect_; }

    double Zoom() const { return zoom_; }
    // Zooms so that the scene point under viewport position anchor stays there.
    void SetZoom(double zoom, QPoint anchor);
    // Back to 100 %, and the graph brought into view when it is out of sight.
    void ResetZoom();
    // The scene grows to hold every icon and the part on show, and no more; the part on show
    // stays where it is.
    void FitSceneRect();
    // Scene pixels to the canvas widget's own pixels, where the zones are.
    QPoint ToWidget(QPointF scenePoint) const;

    // Lines drawn by the last paint, for tests and the benchmark.
    int LinesPainted() const { return linesPainted_; }

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ShowSceneArea(const QRectF& visible);
    QRectF VisibleSceneRect() const;

    const clsRessources* res_;
    QGraphicsScene* scene_;
    ITransPicBoxEvents* iconEvents_ = nullptr;
    ICanvasEvents* canvasEvents_ = nullptr;
    std::map<int, std::unique_ptr<TransPicBox>> icons_;
    // Icons taken away during their own pointer event; freed once that event is over.
    std::vector<std::unique_ptr<TransPicBox>> leaving_;
    QPainter* painter_ = nullptr;
    int linesPainted_ = 0;
    std::optional<QLine> rubberLine_;
    std::optional<QRect> markRect_;
    double zoom_ = 1.0;
    bool panning_ = false;
    QPoint panFrom_;
    // A press on the empty canvas with this button; its moves and release go to the window.
    Qt::MouseButton canvasButton_ = Qt::NoButton;
};

} // namespace tov
