// The object-tree builder the host's menus, alerts and file selector are
// made with: the links it writes, and LASTOB on the last object only.
#include "host/aes/tree_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "gem/aes.h"

namespace {

using host::aes::TreeBuilder;

TEST(TreeBuilder, LinksChildrenInTheOrderAddedAndMarksOnlyTheLastObject) {
    TreeBuilder b;
    const int root = b.add(-1, G_BOX, NONE, intptr_t{0}, 0, 0, 100, 100);
    const int first = b.add(root, G_BOX, NONE, intptr_t{0}, 1, 1, 10, 10);
    b.add(first, G_STRING, NONE, intptr_t{0}, 2, 2, 5, 5);
    b.tree();  // a look at the tree before it is complete
    b.add(root, G_BUTTON, EXIT, intptr_t{0}, 3, 3, 5, 5, SELECTED);
    const OBJECT* t = b.tree();

    struct Links {
        int16_t next, head, tail;
        bool last;
    };
    const Links expected[] = {
        {NIL, 1, 3, false},    // the root: first and last child
        {3, 2, 2, false},      // its first child: next the second, one child of its own
        {1, NIL, NIL, false},  // the only grandchild: back to its parent
        {0, NIL, NIL, true},   // the root's last child: back to the root
    };
    ASSERT_EQ(b.count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i].ob_next, expected[i].next);
        EXPECT_EQ(t[i].ob_head, expected[i].head);
        EXPECT_EQ(t[i].ob_tail, expected[i].tail);
        EXPECT_EQ((t[i].ob_flags & LASTOB) != 0, expected[i].last);
    }
    EXPECT_EQ(t[3].ob_flags & EXIT, EXIT);
    EXPECT_EQ(t[3].ob_state, SELECTED);
    EXPECT_EQ(t[1].ob_x, 1);
    EXPECT_EQ(t[1].ob_width, 10);

    const std::vector<OBJECT> taken = b.take();
    EXPECT_EQ(taken.size(), 4u);
    EXPECT_EQ(b.count(), 0);
}

TEST(TreeBuilder, AParentMustComeFirst) {
    TreeBuilder b;
    b.add(-1, G_BOX, NONE, intptr_t{0}, 0, 0, 10, 10);
    EXPECT_THROW(b.add(1, G_BOX, NONE, intptr_t{0}, 0, 0, 1, 1), std::logic_error);
}

}  // namespace
