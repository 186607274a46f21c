#pragma once
// The workplace's undo history: every change of the graph, as GraphEdits reports it, becomes
// one step of a bounded QUndoStack; undo and redo take the step back and make it again
// through GraphEdits. The history lives as long as the program.
#include "graph/GraphEdits.h"

#include <QUndoStack>

#include <functional>

namespace tov {

class EditHistory : public IGraphEditObserver {
public:
    // Steps kept: enough for a long session, few enough that memory stays flat.
    static constexpr int DefaultLimit = 1000;

    explicit EditHistory(GraphEdits& edits, int limit = DefaultLimit);
    ~EditHistory() override;
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    void Edited(const GraphEdit& edit) override;

    // False when there was nothing to take back or make again.
    bool Undo();
    bool Redo();
    QUndoStack& Stack() { return stack_; }

private:
    GraphEdits* edits_;
    QUndoStack stack_;
};

} // namespace tov
