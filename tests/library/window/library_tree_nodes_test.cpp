// The trees' nodes as a component, over three bare trees and a catalogue: what the window's tests
// do not reach, the holds of one tree leaving the others alone and a catalogue that outlives them.

#include <gtest/gtest.h>

#include <QTreeWidget>

#include "catalogue/catalogue.h"
#include "common/records/property_record.h"
#include "library/window/library_tree_nodes.h"

namespace {

QTreeWidgetItem* Node(QivLibraryIndexItem* entry) { return static_cast<QTreeWidgetItem*>(entry->treeNode); }

TEST(LibraryTreeNodesComponent, AHeldTreeWaitsAloneUntilItsLastHoldEnds) {
    QivLibrary library;
    QTreeWidget categories, authors, others;
    LibraryTreeNodes nodes(library, categories, authors, others);
    nodes.Build();
    nodes.BeginUpdate(LibraryTree::Author);
    nodes.BeginUpdate(LibraryTree::Author);  // a folder scan inside a command's hold
    auto* author = new QivLibraryIndexItem(&library.authorTreeIndex, u"Adams", 1);
    auto* category = new QivLibraryIndexItem(&library.categoryIndex, u"Fiction", 1);
    EXPECT_FALSE(authors.updatesEnabled());
    EXPECT_TRUE(categories.updatesEnabled());
    EXPECT_EQ(Node(author)->treeWidget(), nullptr);  // waits outside the tree
    EXPECT_EQ(Node(category)->parent(), Node(&nodes.FixedEntry(kNodeCategories)));

    nodes.EndUpdate(LibraryTree::Author);
    EXPECT_EQ(Node(author)->treeWidget(), nullptr);  // the outer hold still stands
    nodes.EndUpdate(LibraryTree::Author);
    EXPECT_TRUE(authors.updatesEnabled());
    EXPECT_EQ(Node(author)->parent(), Node(&nodes.FixedEntry(kNodeAuthors)));
}

TEST(LibraryTreeNodesComponent, TheCatalogueChangesOnceTheComponentAndItsTreesAreGone) {
    QivLibrary library;
    QivLibraryIndexItem* kept = nullptr;
    {
        QTreeWidget categories, authors, others;
        LibraryTreeNodes nodes(library, categories, authors, others);
        nodes.Build();
        kept = new QivLibraryIndexItem(&library.categoryIndex, u"Fiction", 1);
        ASSERT_NE(kept->treeNode, nullptr);
    }
    // Nothing calls into the component that is gone (the address sanitizer would say so).
    auto* later = new QivLibraryIndexItem(&library.categoryIndex, u"Poetry", 1);
    EXPECT_EQ(later->treeNode, nullptr);
    later->expanded = 1;
    QivOpt expanded;
    expanded.SetChildTextWide(0, u"Poetry");
    library.categoryIndex.RestoreExpanded(&expanded);
    library.categoryIndex.DeleteEntry(kept);
}

}  // namespace
