// The undo history of the document: whole-document snapshots, newest last. The objects box
// records a step before each change that is one step for the user; undo takes the newest back;
// a new or opened project empties it.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

#include "cut_object.h"

class UndoHistory {
 public:
    // Deep copies of every object in document order; nothing else (no cut settings).
    using Snapshot = std::vector<geometry::CutObject>;
    static constexpr std::size_t UNDO_DEPTH = 30;

    // Adds a step; the oldest go beyond UNDO_DEPTH.
    void push(Snapshot s) {
        undo_stack.push_back(std::move(s));
        while (undo_stack.size() > UNDO_DEPTH) undo_stack.pop_front();
    }
    // Removes and gives the newest step; the history must not be empty.
    Snapshot take_newest() {
        Snapshot s = std::move(undo_stack.back());
        undo_stack.pop_back();
        return s;
    }
    bool empty() const { return undo_stack.empty(); }
    void clear() { undo_stack.clear(); }

    std::deque<Snapshot> undo_stack;  // newest last
};
