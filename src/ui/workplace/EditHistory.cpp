/*
 * Each graph edit that GraphEdits reports with Direction Do becomes one EditCommand on the
 * QUndoStack, and undoing or redoing that step calls GraphEdits again with the stored edit. Edits
 * reported in any other direction add no step.
 */
#include "ui/workplace/EditHistory.h"

#include <QUndoCommand>

namespace tov {

namespace {

QString TextOf(const GraphEdit& edit) {
    switch (edit.What) {
    case GraphEdit::Kind::Place:
        return QStringLiteral("Place");
    case GraphEdit::Kind::Delete:
        return QStringLiteral("Delete");
    case GraphEdit::Kind::Move:
        return QStringLiteral("Move");
    case GraphEdit::Kind::Link:
        return QStringLiteral("Link");
    case GraphEdit::Kind::Unlink:
        return QStringLiteral("Unlink");
    case GraphEdit::Kind::SetValue:
        return QStringLiteral("Set value");
    case GraphEdit::Kind::Group:
        // Group edits get the general label "Edit"; a kind not listed here gets empty text.
        return QStringLiteral("Edit");
    }
    return {};
}

class EditCommand : public QUndoCommand {
public:
    EditCommand(GraphEdits& edits, GraphEdit edit)
        : QUndoCommand(TextOf(edit)), edits_(&edits), edit_(std::move(edit)) {}

    void undo() override { edits_->Undo(edit_); }
    void redo() override {
        // The stack makes a pushed step at once; it has been made already.
        if (made_) {
            made_ = false;
            return;
        }
        edits_->Redo(edit_);
    }

private:
    GraphEdits* edits_;
    GraphEdit edit_;
    // True only until the redo that push runs at once; every later redo replays the edit.
    bool made_ = true;
};

} // namespace

EditHistory::EditHistory(GraphEdits& edits, int limit) : edits_(&edits) {
    stack_.setUndoLimit(limit);
    // The matching RemoveObserver runs in the destructor, so the GraphEdits must outlive this
    // history.
    edits_->AddObserver(this);
}

EditHistory::~EditHistory() {
    edits_->RemoveObserver(this);
}

void EditHistory::Edited(const GraphEdit& edit) {
    if (edit.Direction == GraphEdit::Way::Do) {
        stack_.push(new EditCommand(*edits_, edit));
    }
}

bool EditHistory::Undo() {
    // Checking first lets the caller tell an empty stack apart from a step taken back.
    if (!stack_.canUndo()) {
        return false;
    }
    stack_.undo();
    return true;
}

bool EditHistory::Redo() {
    if (!stack_.canRedo()) {
        return false;
    }
    stack_.redo();
    return true;
}

} // namespace tov
