#pragma once
// The workplace window's two picture stores as the tool windows see them: imgFilter with its
// 64 x 64 faces and masks, and imgIcons with the 32 x 32 catalogue icons, both keyed by
// name with "Tool" as the fallback.
#include <QPixmap>

#include <string>
#include <vector>

namespace tov {

class IPictureStores {
public:
    virtual ~IPictureStores() = default;
    // imgFilter's keys in the store's order, masks included.
    virtual std::vector<std::string> FilterPictureKeys() const = 0;
    // The imgFilter picture under the key, or "Tool" when none matches.
    virtual QPixmap Picture(const std::string& key) const = 0;
    // The imgIcons picture under the key, or "Tool" when none matches.
    virtual QPixmap Icon(const std::string& key) const = 0;
};

} // namespace tov
