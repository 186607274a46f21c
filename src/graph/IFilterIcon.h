#pragma once
// What the graph needs of a filter's icon on the workplace and of the window's icon array.
// The windows implement these; tests and the command-line tool use HeadlessIcons.
#include <string>

namespace tov {

class IFilterIcon {
public:
    virtual ~IFilterIcon() = default;
    virtual int Index() const = 0;
    virtual int Left() const = 0;
    virtual int Top() const = 0;
    virtual void Move(int left, int top) = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual std::string ToolTipText() const = 0;
    virtual void SetToolTipText(const std::string& text) = 0;
    // Picture keys; the windows resolve them in their picture stores ("Tool" as fallback).
    virtual void SetPicture(const std::string& key) = 0;
    virtual void SetMaskPicture(const std::string& key) = 0;
    virtual bool IsMarked() const = 0;
    virtual void SetMarked(bool marked) = 0;
};

class IIconArray {
public:
    virtual ~IIconArray() = default;
    // Creates element n, hidden; element 0 exists from the start and is never created here.
    virtual IFilterIcon& CreateIcon(int index) = 0;
    virtual void DestroyIcon(int index) = 0;
};

} // namespace tov
