#pragma once
// A keyed store of pictures drawn from our own vector sources (data/artwork): every picture
// is drawn on request at the scale it is shown at, so icons stay crisp on HiDPI screens and
// when the workplace is zoomed.
#include <QColor>
#include <QHash>
#include <QPainterPath>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

namespace tov {

class PictureStore {
public:
    enum class Role { Face, Mask, Icon, Zone };
    struct Source {
        Role What = Role::Face;
        QString Glyph; // glyphs/<name>.svg
        QColor Color;
    };

    // Pictures of size by size pixels.
    explicit PictureStore(int size) : size_(size) {}

    void Add(const std::string& key, Source source);
    bool Contains(const std::string& key) const { return sources_.count(key) != 0; }
    // In the order they were added.
    const QStringList& Keys() const { return keys_; }
    int Size() const { return size_; }
    // The picture at the given device pixel ratio (1 at 1:1 on an ordinary screen); a null
    // pixmap for a key that is not in the store. Drawn once per key and scale.
    QPixmap Pixmap(const std::string& key, qreal scale = 1) const;

    // The shape of a mask key ("Mask" + inputs + outputs) in pixels of a 64 pixel icon: the
    // body between the strips and a tab for every connector.
    static QPainterPath MaskShape(const std::string& key);

private:
    QImage Draw(const std::string& key, const Source& source, qreal scale) const;

    int size_;
    std::map<std::string, Source> sources_;
    QStringList keys_;
    mutable QHash<QString, QPixmap> cache_;
};

} // namespace tov
