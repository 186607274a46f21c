#pragma once
// A filter icon on the workplace: a 64 x 64 picture cut by a mask picture, so that the canvas
// and the connection lines show through around it and pointer presses there reach the canvas.
// It draws itself marked (a red frame), lights a connector strip while a connection is
// dragged, and reports press, move, release and click with positions in twips.
#include "graph/IFilterIcon.h"
#include "graph/modCode.h"

#include <QGraphicsItem>
#include <QPainterPath>

#include <map>
#include <string>

namespace tov {

class clsRessources;

// What the icon array's container hears from its icons. Buttons and shift state as the
// platform's 16-bit codes (left 1, right 2, middle 4; shift 1, control 2, alt 4), positions in
// twips inside the icon (15 to the pixel).
class ITransPicBoxEvents {
public:
    virtual ~ITransPicBoxEvents() = default;
    virtual void MouseDown(int index, int button, int shift, float x, float y) = 0;
    virtual void MouseMove(int index, int button, int shift, float x, float y) = 0;
    virtual void MouseUp(int index, int button, int shift, float x, float y) = 0;
    virtual void Click(int index) = 0;
};

class TransPicBox : public QGraphicsItem, public IFilterIcon {
public:
    static constexpr int TwipsPerPixel = 15;
    static constexpr ColorValue DefaultMaskColor = 0xFFFFFF; // white

    TransPicBox(int index, const clsRessources& ressources, ITransPicBoxEvents* events);

    // IFilterIcon
    int Index() const override { return index_; }
    int Left() const override;
    int Top() const override;
    void Move(int left, int top) override;
    bool Visible() const override { return isVisible(); }
    void SetVisible(bool visible) override { setVisible(visible); }
    std::string ToolTipText() const override { return toolTip_; }
    void SetToolTipText(const std::string& text) override;
    void SetPicture(const std::string& key) override;
    void SetMaskPicture(const std::string& key) override;
    bool IsMarked() const override { return isMarked_; }
    void SetMarked(bool marked) override;

    // The control's other properties.
    int Appearance() const { return appearance_; }
    void SetAppearance(int value);
    int BackStyle() const { return backStyle_; }
    void SetBackStyle(int value);
    int BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int value);
    ColorValue MaskColor() const { return maskColor_; }
    void SetMaskColor(ColorValue value);
    const std::string& Picture() const { return picture_; }
    const std::string& MaskPicture() const { return maskPicture_; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    // Width and height in pixels; while AutoSize is on, the picture's size wins.
    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The saved property set: the eight properties by name, values as text. A value equal to
    // its default is left out when saving; reading applies defaults for missing names.
    std::map<std::string, std::string> WriteProperties() const;
    void ReadProperties(const std::map<std::string, std::string>& bag);

    // "Reset" clears the drawings (lit strip and frame); "Parent", "Child1", "Child2",
    // "Child3" light that strip in the colour; any other text does nothing.
    void MarkConnector(ColorValue color, const std::string& connectType);
    // The lit strip's connector type, empty when none is lit.
    const std::string& LitConnector() const { return litType_; }
    ColorValue LitColor() const { return litColor_; }
    bool FrameDrawn() const { return frameDrawn_; }

    // The container takes the icon away; events stop, the click after a release is not raised.
    void Detach() { events_ = nullptr; }
    void SetEvents(ITransPicBoxEvents* events) { events_ = events; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QPointF Local(const QGraphicsSceneMouseEvent* event) const;
    void ApplyAutoSize();
    QRectF StripRect(const std::string& connectType) const;

    int index_;
    const clsRessources* res_;
    ITransPicBoxEvents* events_;
    std::string toolTip_;

    bool isMarked_ = false;
    int appearance_ = 1;
    int backStyle_ = 0;
    int borderStyle_ = 0;
    ColorValue maskColor_ = DefaultMaskColor;
    std::string picture_;
    std::string maskPicture_;
    bool autoSize_ = true;
    int width_ = 64;
    int height_ = 64;

    // Drawings on the surface.
    bool frameDrawn_ = false;
    std::string litType_;
    ColorValue litColor_ = 0;
    // Which buttons were pressed on this icon, so the release knows whether a click follows.
    bool leftPressed_ = false;
};

} // namespace tov
