#pragma once
// What a long change of the catalogue needs of a window that shows it in trees: each tree's
// redraws held while the collection grows, and the list of the selected node built again after.

// The library window's three trees, in the order in which a scan brackets them.
enum class LibraryTree { Category, Author, Other };

class LibraryTreeUpdates {
public:
    // Holds a tree's redraws until the matching end, so that a growing collection is drawn once.
    virtual void BeginTreeUpdate(LibraryTree tree) = 0;
    virtual void EndTreeUpdate(LibraryTree tree) = 0;
    // Rebuilds the book list of the selected tree node.
    virtual void RefreshCurrentTreeNode() = 0;

protected:
    ~LibraryTreeUpdates() = default;
};
