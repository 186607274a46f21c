/*
 * Loads the program's picture list from the built-in artwork and files each entry into one of
 * three picture stores, then serves pictures by key, with "Tool" standing in for filter and icon
 * keys that are absent. Masked faces are built in two cached steps. MaskedShape scans a mask
 * picture row by row into a path covering every pixel that differs from the mask colour.
 * MaskedFace then paints a face clipped to that path. Both caches are keyed by text made from the
 * call's arguments and keep their entries for the object's lifetime.
 */
#include "ui/workplace/clsRessources.h"

#include "base/Errors.h"

#include <QFile>
#include <QPainter>
#include <QRegion>
#include <QTextStream>

#include <cmath>

// The artwork lives in the ui library's resources; a static library must name them once,
// outside any namespace.
static void InitArtworkResource() {
    // The static local's initialiser runs only once, so the resource is registered on the first
    // construction however many clsRessources are made.
    static const bool done = [] {
        Q_INIT_RESOURCE(artwork);
        return true;
    }();
    (void)done;
}

namespace tov {

clsRessources::clsRessources() {
    InitArtworkResource();
    QFile list(QStringLiteral(":/artwork/pictures.txt"));
    // Without the list, FileError is thrown and no object is constructed.
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw FileError("the program's picture list is missing from its resources");
    }
    QTextStream in(&list);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Lines are trimmed first, so an indented '#' line is also a comment.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Each line must split into exactly four words: store, key, glyph and colour. Any other
        // count throws FormatError naming the line, which ends the whole load.
        if (words.size() != 4) {
            throw FormatError("picture list: '" + line.toStdString() +
                              "' is not store, key, glyph and colour");
        }
        // The role starts as Face and the branches below change it. Faces and masks both go into
        // imgFilter_. A store word matching no branch drops the line without error.
        PictureStore::Source source{PictureStore::Role::Face, words[2], QColor(words[3])};
        const std::string key = words[1].toStdString();
        if (words[0] == QLatin1String("filter")) {
            imgFilter_.Add(key, source);
        } else if (words[0] == QLatin1String("mask")) {
            source.What = PictureStore::Role::Mask;
            imgFilter_.Add(key, source);
        } else if (words[0] == QLatin1String("icon")) {
            source.What = PictureStore::Role::Icon;
            imgIcons_.Add(key, source);
        } else if (words[0] == QLatin1String("zone")) {
            source.What = PictureStore::Role::Zone;
            zones_.Add(key, source);
        }
    }
}

std::string clsRessources::FilterKey(const std::string& key) const {
    // Only an exact match counts; there is no case folding.
    return imgFilter_.Contains(key) ? key : std::string("Tool");
}

std::vector<std::string> clsRessources::FilterPictureKeys() const {
    std::vector<std::string> keys;
    for (const QString& k : imgFilter_.Keys()) {
        keys.push_back(k.toStdString());
    }
    return keys;
}

QPixmap clsRessources::Picture(const std::string& key, qreal scale) const {
    return imgFilter_.Pixmap(FilterKey(key), scale);
}

QPixmap clsRessources::Icon(const std::string& key, qreal scale) const {
    // Same fallback as FilterKey, but looked up in the icon store. Zone below has no fallback.
    return imgIcons_.Pixmap(imgIcons_.Contains(key) ? key : std::string("Tool"), scale);
}

QPixmap clsRessources::Zone(const std::string& key, qreal scale) const {
    return zones_.Pixmap(key, scale);
}

const QPainterPath& clsRessources::MaskedShape(const std::string& maskKey, QRgb maskColor) const {
    // The key holds only the colour's RGB part, so two colours that differ only in alpha share one
    // cached shape.
    const QString cacheKey =
        QString::fromStdString(maskKey) + QLatin1Char('/') + QString::number(maskColor & 0xFFFFFF);
    auto it = shapes_.find(cacheKey);
    if (it == shapes_.end()) {
        // Read back from the mask picture itself, so that the shape is what the picture shows.
        QImage mask = Picture(maskKey, 1).toImage().convertToFormat(QImage::Format_RGB32);
        QPainterPath path;
        for (int y = 0; y < mask.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
            int x = 0;
            // Run-length scan: pixels equal to the mask colour are skipped, and each maximal run
            // of other pixels becomes one rectangle one pixel high. Example: on a 64-wide row with
            // the colour at x 0 to 9 and 54 to 63, the row adds the single rectangle (10, y, 44,
            // 1).
            while (x < mask.width()) {
                if ((row[x] & 0xFFFFFF) == (maskColor & 0xFFFFFF)) {
                    ++x;
                    continue;
                }
                const int from = x;
                while (x < mask.width() && (row[x] & 0xFFFFFF) != (maskColor & 0xFFFFFF)) {
                    ++x;
                }
                path.addRect(from, y, x - from, 1);
            }
        }
        // simplified merges the row rectangles into one outline before it is cached.
        it = shapes_.insert(cacheKey, path.simplified());
    }
    return *it;
}

QPixmap clsRessources::MaskedFace(const std::string& faceKey, const std::string& maskKey,
                                  QRgb maskColor, qreal scale) const {
    // The resolved face key goes into the cache key, so every unknown face shares the "Tool"
    // entry. Scale is included because each scale yields its own pixmap.
    const QString cacheKey = QString::fromStdString(FilterKey(faceKey)) + QLatin1Char('/') +
                             QString::fromStdString(maskKey) + QLatin1Char('/') +
                             QString::number(maskColor & 0xFFFFFF) + QLatin1Char('@') +
                             QString::number(scale);
    auto it = masked_.constFind(cacheKey);
    if (it != masked_.constEnd()) {
        return *it;
    }
    QPixmap face = Picture(faceKey, scale);
    // The output starts fully transparent at the face's pixel size. Its device pixel ratio is set
    // to scale, so the painter works in logical units, where the mask's path applies.
    QImage out(face.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setClipPath(MaskedShape(maskKey, maskColor));
    // The clip keeps only the face pixels inside the shape; outside it the transparent fill
    // remains.
    p.drawPixmap(0, 0, face);
    p.end();
    QPixmap pixmap = QPixmap::fromImage(out);
    masked_.insert(cacheKey, pixmap);
    return pixmap;
}

} // namespace tov
