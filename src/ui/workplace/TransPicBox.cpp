#include "ui/workplace/TransPicBox.h"

#include "graph/ConnectorGeometry.h"

#include "ui/workplace/clsRessources.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

namespace tov {

namespace {

QColor ToQColor(ColorValue c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QRgb ToQRgb(ColorValue c) {
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

int ButtonCode(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

int ButtonsCode(Qt::MouseButtons b) {
    return (b.testFlag(Qt::LeftButton) ? 1 : 0) | (b.testFlag(Qt::RightButton) ? 2 : 0) |
           (b.testFlag(Qt::MiddleButton) ? 4 : 0);
}

int ShiftCode(Qt::KeyboardModifiers m) {
    return (m.testFlag(Qt::ShiftModifier) ? 1 : 0) | (m.testFlag(Qt::ControlModifier) ? 2 : 0) |
           (m.testFlag(Qt::AltModifier) ? 4 : 0);
}

// Pictures are drawn for the scale they are shown at, in whole steps: 1:1 on an ordinary
// screen, 2 on a HiDPI one or at 200%, up to 8 for 400% on a HiDPI screen.
qreal PictureScale(const QPainter* painter) {
    const QTransform t = painter->deviceTransform();
    const qreal s = std::sqrt(t.m11() * t.m11() + t.m12() * t.m12());
    return std::clamp(std::ceil(s - 0.01), 1.0, 8.0);
}

std::string BoolText(bool b) {
    return b ? "True" : "False";
}

} // namespace

TransPicBox::TransPicBox(int index, const clsRessources& ressources, ITransPicBoxEvents* events)
    : index_(index), res_(&ressources), events_(events) {
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    // Icons stack in creation order; the frame and strips belong to the icon's own paint.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, false);
}

int TransPicBox::Left() const {
    return static_cast<int>(std::lround(pos().x()));
}
int TransPicBox::Top() const {
    return static_cast<int>(std::lround(pos().y()));
}
void TransPicBox::Move(int left, int top) {
    setPos(left, top);
}

void TransPicBox::SetToolTipText(const std::string& text) {
    toolTip_ = text;
    setToolTip(QString::fromStdString(text));
}

void TransPicBox::SetPicture(const std::string& key) {
    picture_ = key;
    ApplyAutoSize();
    update();
}

void TransPicBox::SetMaskPicture(const std::string& key) {
    prepareGeometryChange();
    maskPicture_ = key;
    update();
}

void TransPicBox::SetMarked(bool marked) {
    isMarked_ = marked;
    if (marked) {
        frameDrawn_ = true;
    } else {
        // Clearing the frame clears every drawing, a lit strip too.
        frameDrawn_ = false;
        litType_.clear();
    }
    update();
}

void TransPicBox::SetAppearance(int value) {
    appearance_ = value;
    update();
}
void TransPicBox::SetBackStyle(int value) {
    prepareGeometryChange();
    backStyle_ = value;
    update();
}
void TransPicBox::SetBorderStyle(int value) {
    borderStyle_ = value;
    update();
}
void TransPicBox::SetMaskColor(ColorValue value) {
    prepareGeometryChange();
    maskColor_ = value & 0xFFFFFF;
    update();
}

void TransPicBox::SetAutoSize(bool value) {
    autoSize_ = value;
    ApplyAutoSize();
}

void TransPicBox::Resize(int width, int height) {
    prepareGeometryChange();
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    ApplyAutoSize();
    update();
}

void TransPicBox::ApplyAutoSize() {
    if (!autoSize_ || picture_.empty()) {
        return;
    }
    const QPixmap p = res_->Picture(picture_, 1);
    const int w = static_cast<int>(p.width() / p.devicePixelRatio());
    const int h = static_cast<int>(p.height() / p.devicePixelRatio());
    if (w != width_ || h != height_) {
        prepareGeometryChange();
        width_ = w;
        height_ = h;
    }
}

std::map<std::string, std::string> TransPicBox::WriteProperties() const {
    std::map<std::string, std::string> bag;
    if (isMarked_) {
        bag["IsMarked"] = BoolText(true);
    }
    if (appearance_ != 1) {
        bag["Appearance"] = std::to_string(appearance_);
    }
    if (backStyle_ != 0) {
        bag["BackStyle"] = std::to_string(backStyle_);
    }
    if (borderStyle_ != 0) {
        bag["BorderStyle"] = std::to_string(borderStyle_);
    }
    if (maskColor_ != DefaultMaskColor) {
        bag["MaskColor"] = std::to_string(maskColor_);
    }
    if (!picture_.empty()) {
        bag["Picture"] = picture_;
    }
    if (!maskPicture_.empty()) {
        bag["MaskPicture"] = maskPicture_;
    }
    if (!autoSize_) {
        bag["AutoSize"] = BoolText(false);
    }
    return bag;
}

void TransPicBox::ReadProperties(const std::map<std::string, std::string>& bag) {
    auto text = [&](const char* name, const std::string& fallback) {
        auto it = bag.find(name);
        return it == bag.end() ? fallback : it->second;
    };
    auto number = [&](const char* name, long long fallback) {
        auto it = bag.find(name);
        if (it == bag.end()) {
            return fallback;
        }
        try {
            return std::stoll(it->second);
        } catch (const std::exception&) {
            return fallback; // a damaged value takes the default, as a missing one does
        }
    };
    // In the order the control has always read them; AutoSize last, so that it sizes to the
    // picture just read.
    SetMarked(text("IsMarked", "False") == "True");
    SetAppearance(static_cast<int>(number("Appearance", 1)));
    SetBackStyle(static_cast<int>(number("BackStyle", 0)));
    SetBorderStyle(static_cast<int>(number("BorderStyle", 0)));
    SetMaskColor(static_cast<ColorValue>(number("MaskColor", DefaultMaskColor)));
    SetPicture(text("Picture", ""));
    SetMaskPicture(text("MaskPicture", ""));
    SetAutoSize(text("AutoSize", "True") == "True");
}

QRectF TransPicBox::StripRect(const std::string& t) const {
    const ConnectorGeometry::Rect r = ConnectorGeometry::Strip(t);
    if (r.Empty()) {
        return {};
    }
    // The output strip runs to the edges of an icon of any size; the inputs stay in place.
    if (t == "Parent") {
        return QRectF(r.X, r.Y, width_, height_ - r.Y);
    }
    return QRectF(r.X, r.Y, r.Width, r.Height);
}

void TransPicBox::MarkConnector(ColorValue color, const std::string& connectType) {
    if (connectType == "Reset") {
        litType_.clear();
        frameDrawn_ = false;
        update();
    } else if (!StripRect(connectType).isEmpty()) {
        litType_ = connectType;
        litColor_ = color;
        update();
    }
}

QRectF TransPicBox::boundingRect() const {
    return QRectF(0, 0, width_, height_);
}

QPainterPath TransPicBox::shape() const {
    if (backStyle_ == 1 || maskPicture_.empty()) {
        QPainterPath whole;
        whole.addRect(boundingRect());
        return whole;
    }
    return res_->MaskedShape(maskPicture_, ToQRgb(maskColor_));
}

void TransPicBox::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const qreal scale = PictureScale(painter);
    const bool shaped = backStyle_ == 0 && !maskPicture_.empty();
    if (!picture_.empty()) {
        const QPixmap face =
            shaped ? res_->MaskedFace(picture_, maskPicture_, ToQRgb(maskColor_), scale)
                   : res_->Picture(picture_, scale);
        painter->drawPixmap(QRectF(0, 0, 64, 64), face, QRectF(face.rect()));
    }
    if (isMarked_) {
        frameDrawn_ = true; // every paint draws the frame of a marked icon again
    }
    if (litType_.empty() && !frameDrawn_ && borderStyle_ == 0) {
        return;
    }
    painter->save();
    if (shaped) {
        painter->setClipPath(shape());
    }
    if (!litType_.empty()) {
        painter->fillRect(StripRect(litType_), ToQColor(litColor_));
    }
    if (frameDrawn_) {
        // From (0, 120) to (width - 15, height - 135) twips, corners inclusive: the body
        // between the strips. Two pixels wide inwards, so that it reads on every body colour.
        painter->setPen(QPen(QColor(255, 0, 0), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(1, 9, width_ - 2, height_ - 18));
    }
    if (borderStyle_ == 1) {
        painter->setPen(QPen(Qt::black, 1));
        painter->drawRect(QRectF(0.5, 0.5, width_ - 1, height_ - 1));
    }
    painter->restore();
}

QPointF TransPicBox::Local(const QGraphicsSceneMouseEvent* event) const {
    // From the scene position and the icon's position now: the scene's own mapping may still
    // hold the position before the last move when moves come faster than paints.
    return event->scenePos() - pos();
}

void TransPicBox::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) {
        leftPressed_ = true;
    }
    if (events_ != nullptr) {
        events_->MouseDown(index_, ButtonCode(event->button()), ShiftCode(event->modifiers()),
                           static_cast<float>(Local(event).x() * TwipsPerPixel),
                           static_cast<float>(Local(event).y() * TwipsPerPixel));
    }
}

void TransPicBox::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (events_ != nullptr) {
        events_->MouseMove(index_, ButtonsCode(event->buttons()), ShiftCode(event->modifiers()),
                           static_cast<float>(Local(event).x() * TwipsPerPixel),
                           static_cast<float>(Local(event).y() * TwipsPerPixel));
    }
}

void TransPicBox::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    const bool wasLeft = event->button() == Qt::LeftButton && leftPressed_;
    if (event->button() == Qt::LeftButton) {
        leftPressed_ = false;
    }
    if (events_ == nullptr) {
        return;
    }
    ITransPicBoxEvents* events = events_;
    events->MouseUp(index_, ButtonCode(event->button()), ShiftCode(event->modifiers()),
                    static_cast<float>(Local(event).x() * TwipsPerPixel),
                    static_cast<float>(Local(event).y() * TwipsPerPixel));
    // The click follows a left press released over the icon; an icon that went in the
    // release (the trash) raises none.
    if (wasLeft && events_ != nullptr && scene() != nullptr && isVisible() &&
        shape().contains(Local(event))) {
        events->Click(index_);
    }
}

} // namespace tov
