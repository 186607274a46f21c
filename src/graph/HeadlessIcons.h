/*
 * HeadlessIconArray owns HeadlessIcons in a map keyed by index. HeadlessIcon stores whatever it is
 * set to so it can be read back, and RecordingSurface keeps every line it is asked to draw.
 */
#pragma once
// Icons without a window: plain state, for the command-line tool and for tests.
#include "graph/IFilterIcon.h"
#include "graph/IPaintSurface.h"

#include <map>
#include <memory>
#include <vector>

namespace tov {

class HeadlessIcon : public IFilterIcon {
public:
    explicit HeadlessIcon(int index) : index_(index) {}
    int Index() const override { return index_; }
    int Left() const override { return left_; }
    int Top() const override { return top_; }
    void Move(int left, int top) override {
        left_ = left;
        top_ = top;
    }
    bool Visible() const override { return visible_; }
    void SetVisible(bool visible) override { visible_ = visible; }
    std::string ToolTipText() const override { return toolTip_; }
    void SetToolTipText(const std::string& text) override { toolTip_ = text; }
    void SetPicture(const std::string& key) override { picture_ = key; }
    void SetMaskPicture(const std::string& key) override { mask_ = key; }
    bool IsMarked() const override { return marked_; }
    void SetMarked(bool marked) override { marked_ = marked; }
    const std::string& PictureKey() const { return picture_; }
    const std::string& MaskKey() const { return mask_; }

private:
    int index_;
    int left_ = 0;
    int top_ = 0;
    // A new icon starts hidden, as CreateIcon's contract asks of a new element.
    bool visible_ = false;
    bool marked_ = false;
    std::string toolTip_;
    std::string picture_;
    std::string mask_;
};

class HeadlessIconArray : public IIconArray {
public:
    // Element 0 is made here because the array must hold it from the start.
    HeadlessIconArray() { icons_[0] = std::make_unique<HeadlessIcon>(0); }
    // Throws std::out_of_range once element 0 has been destroyed.
    HeadlessIcon& Icon0() { return *icons_.at(0); }
    // Returns null for an index never created or already destroyed.
    HeadlessIcon* Icon(int index) {
        auto it = icons_.find(index);
        return it == icons_.end() ? nullptr : it->second.get();
    }
    IFilterIcon& CreateIcon(int index) override {
        // Creating an index that exists destroys the old icon and puts a fresh, hidden one in its
        // place.
        auto& slot = icons_[index];
        slot = std::make_unique<HeadlessIcon>(index);
        return *slot;
    }
    // Destroying an index that is not there does nothing.
    void DestroyIcon(int index) override { icons_.erase(index); }
    // The count includes element 0.
    std::size_t Count() const { return icons_.size(); }

private:
    std::map<int, std::unique_ptr<HeadlessIcon>> icons_;
};

// Records the lines drawn, so tests can see what the canvas would show.
class RecordingSurface : public IPaintSurface {
public:
    struct Line {
        int x1, y1, x2, y2;
        ColorValue color;
    };
    void DrawLine(int x1, int y1, int x2, int y2, ColorValue color) override {
        lines.push_back({x1, y1, x2, y2, color});
    }
    std::vector<Line> lines;
};

} // namespace tov
