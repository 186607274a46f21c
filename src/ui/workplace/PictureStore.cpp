#include "ui/workplace/PictureStore.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace tov {

namespace {

// Icon geometry in pixels of a 64 x 64 face: the connector strips are 8 pixels high, the body
// lies between them. The tabs sit on the connectors' hot spots (18, 32 and 48 across the top,
// 32 at the bottom), inside the thirds that light up when a connection is dragged to them.
constexpr int StripHeight = 8;
constexpr QRect BodyRect(0, StripHeight, 64, 64 - 2 * StripHeight);
constexpr QRect ChildTabs[3] = {QRect(11, 0, 10, StripHeight), QRect(25, 0, 14, StripHeight),
                                QRect(43, 0, 10, StripHeight)};
constexpr QRect ParentTab(24, 64 - StripHeight, 16, StripHeight);

QSvgRenderer* Glyph(const QString& name) {
    static std::map<QString, std::unique_ptr<QSvgRenderer>> glyphs;
    auto& slot = glyphs[name];
    if (!slot) {
        slot = std::make_unique<QSvgRenderer>(QStringLiteral(":/artwork/glyphs/") + name +
                                              QStringLiteral(".svg"));
    }
    return slot->isValid() ? slot.get() : nullptr;
}

void DrawGlyph(QPainter& p, const QString& name, const QRectF& where) {
    if (QSvgRenderer* r = Glyph(name)) {
        r->render(&p, where);
    }
}

QLinearGradient BodyGradient(const QColor& c, qreal top, qreal bottom) {
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, c.lighter(135));
    g.setColorAt(0.5, c);
    g.setColorAt(1, c.darker(135));
    return g;
}

void DrawStrip(QPainter& p, const QRectF& r) {
    QLinearGradient g(0, r.top(), 0, r.bottom());
    g.setColorAt(0, QColor(236, 240, 242));
    g.setColorAt(1, QColor(168, 178, 184));
    p.setPen(QPen(QColor(40, 48, 54), 1));
    p.setBrush(g);
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
}

void DrawFace(QPainter& p, const PictureStore::Source& s) {
    const bool output = s.Glyph == QLatin1String("output");
    // Connector strips across the whole width; the mask keeps the tabs a filter has.
    DrawStrip(p, QRectF(0, 0, 64, StripHeight));
    DrawStrip(p, QRectF(0, 64 - StripHeight, 64, StripHeight));
    QRectF body = QRectF(BodyRect).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(BodyGradient(s.Color, body.top(), body.bottom()));
    p.setPen(QPen(output ? QColor(255, 213, 74) : s.Color.darker(170), output ? 2.5 : 1));
    p.drawRoundedRect(output ? body.adjusted(1, 1, -1, -1) : body, 4, 4);
    // A soft shine on the upper half reads as a button at small size.
    QLinearGradient shine(0, body.top(), 0, body.center().y());
    shine.setColorAt(0, QColor(255, 255, 255, 70));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawRoundedRect(body.adjusted(2, 2, -2, -body.height() / 2), 3, 3);
    DrawGlyph(p, s.Glyph, QRectF(32 - 17, 32 - 17, 34, 34));
}

void DrawIcon(QPainter& p, int size, const PictureStore::Source& s) {
    QRectF tile = QRectF(0, 0, size, size).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(s.Color.darker(170), 1));
    p.setBrush(BodyGradient(s.Color, tile.top(), tile.bottom()));
    p.drawRoundedRect(tile, size / 6.0, size / 6.0);
    if (s.Glyph == QLatin1String("output")) {
        p.setPen(QPen(QColor(255, 213, 74), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tile.adjusted(1, 1, -1, -1), size / 7.0, size / 7.0);
    }
    const qreal g = size * 0.72;
    DrawGlyph(p, s.Glyph, QRectF((size - g) / 2, (size - g) / 2, g, g));
}

void DrawZone(QPainter& p, int size, const PictureStore::Source& s) {
    QRectF tile = QRectF(0, 0, size, size).adjusted(2, 2, -2, -2);
    QColor fill = s.Color;
    fill.setAlpha(215);
    p.setBrush(fill);
    p.setPen(QPen(QColor(255, 255, 255, 200), 2, Qt::DashLine));
    p.drawRoundedRect(tile, 12, 12);
    DrawGlyph(p, s.Glyph, QRectF(size * 0.2, size * 0.2, size * 0.6, size * 0.6));
}

} // namespace

void PictureStore::Add(const std::string& key, Source source) {
    if (sources_.count(key) == 0) {
        keys_.push_back(QString::fromStdString(key));
    }
    sources_[key] = std::move(source);
}

QPainterPath PictureStore::MaskShape(const std::string& key) {
    QPainterPath path;
    path.addRect(BodyRect);
    int inputs = key.size() == 6 ? key[4] - '0' : 0;
    int outputs = key.size() == 6 ? key[5] - '0' : 0;
    // The tabs follow the inputs' connector types: one input is Child2, two are Child1 and
    // Child3, three all of them.
    if (inputs == 1 || inputs == 3) {
        path.addRect(ChildTabs[1]);
    }
    if (inputs >= 2 && inputs <= 3) {
        path.addRect(ChildTabs[0]);
        path.addRect(ChildTabs[2]);
    }
    if (outputs == 1) {
        path.addRect(ParentTab);
    }
    return path.simplified();
}

QImage PictureStore::Draw(const std::string& key, const Source& source, qreal scale) const {
    const int pixels = static_cast<int>(std::ceil(size_ * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(source.What == Role::Mask ? Qt::white : Qt::transparent);
    QPainter p(&image);
    // Masks are exact: every pixel is either the mask colour or not.
    p.setRenderHint(QPainter::Antialiasing, source.What != Role::Mask);
    switch (source.What) {
    case Role::Face:
        DrawFace(p, source);
        break;
    case Role::Mask:
        p.fillPath(MaskShape(key), Qt::black);
        break;
    case Role::Icon:
        DrawIcon(p, size_, source);
        break;
    case Role::Zone:
        DrawZone(p, size_, source);
        break;
    }
    return image;
}

QPixmap PictureStore::Pixmap(const std::string& key, qreal scale) const {
    auto it = sources_.find(key);
    if (it == sources_.end()) {
        return {};
    }
    const QString cacheKey =
        QString::fromStdString(key) + QLatin1Char('@') + QString::number(scale);
    auto cached = cache_.constFind(cacheKey);
    if (cached != cache_.constEnd()) {
        return *cached;
    }
    QPixmap pixmap = QPixmap::fromImage(Draw(key, it->second, scale));
    cache_.insert(cacheKey, pixmap);
    return pixmap;
}

} // namespace tov
