#pragma once
// The program's pictures: the filter faces and masks (imgFilter, 64 x 64), the catalogue
// icons (imgIcons, 32 x 32) and the zone pictures, served by key with "Tool" standing in for
// any key that is not there.
#include "ui/workplace/IPictureStores.h"
#include "ui/workplace/PictureStore.h"

#include <QBitmap>
#include <QPainterPath>
#include <QPixmap>

#include <string>

namespace tov {

class clsRessources : public IPictureStores {
public:
    // Reads the picture list and glyphs from the program's built-in artwork.
    clsRessources();

    // The face or mask picture of imgFilter whose key equals key exactly, else "Tool".
    QPixmap Picture(const std::string& key, qreal scale) const;
    // The same on imgIcons.
    QPixmap Icon(const std::string& key, qreal scale) const;

    // IPictureStores, at 1:1.
    std::vector<std::string> FilterPictureKeys() const override;
    QPixmap Picture(const std::string& key) const override { return Picture(key, 1); }
    QPixmap Icon(const std::string& key) const override { return Icon(key, 1); }
    // "Trash" or "Save", 100 x 100.
    QPixmap Zone(const std::string& key, qreal scale = 1) const;

    const PictureStore& imgFilter() const { return imgFilter_; }
    const PictureStore& imgIcons() const { return imgIcons_; }

    // The key a picture request resolves to in imgFilter: key itself or "Tool".
    std::string FilterKey(const std::string& key) const;
    // The part of a 64 x 64 icon a mask picture keeps: every pixel whose colour differs from
    // maskColor (RGB). Kept per mask and colour, since many icons share one mask.
    const QPainterPath& MaskedShape(const std::string& maskKey, QRgb maskColor) const;
    // Face cut by mask, transparent outside the mask's shape, at the given scale.
    QPixmap MaskedFace(const std::string& faceKey, const std::string& maskKey, QRgb maskColor,
                       qreal scale) const;

private:
    PictureStore imgFilter_{64};
    PictureStore imgIcons_{32};
    PictureStore zones_{100};
    mutable QHash<QString, QPainterPath> shapes_;
    mutable QHash<QString, QPixmap> masked_;
};

} // namespace tov
