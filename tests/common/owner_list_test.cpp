#include "common/base/owner_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An item that links itself into its owner's list and unlinks itself when deleted, and counts
// how many of its kind are alive: a leak or a second delete shows in that count (and to ASan).
struct Item {
    Item(QivOwnerList<Item>* owner, int number, Item* after) : owner(owner), number(number) {
        owner->LinkAfter(this, after);
        ++alive;
    }
    ~Item() {
        owner->Unlink(this);
        --alive;
    }
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    Item* next = nullptr;
    Item* previous = nullptr;
    QivOwnerList<Item>* owner;
    int number;
    static inline int alive = 0;
};

// The numbers front to back, checked against the walk back to front and the count.
std::vector<int> Numbers(const QivOwnerList<Item>& list) {
    std::vector<int> forward;
    for (const Item* i = list.first; i != nullptr; i = i->next)
        forward.push_back(i->number);
    std::vector<int> backward;
    for (const Item* i = list.last; i != nullptr; i = i->previous)
        backward.insert(backward.begin(), i->number);
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(list.count, int(forward.size()));
    return forward;
}

TEST(OwnerList, LinksAtTheFrontAtTheEndAndAfterAnItem) {
    Item::alive = 0;
    {
        QivOwnerList<Item> list;
        EXPECT_EQ(Numbers(list), std::vector<int>{});
        Item* two = new Item(&list, 2, nullptr);
        new Item(&list, 1, nullptr);  // in front
        Item* four = new Item(&list, 4, list.last);
        new Item(&list, 3, two);  // between two and four
        new Item(&list, 5, four);
        EXPECT_EQ(Numbers(list), (std::vector<int>{1, 2, 3, 4, 5}));
        EXPECT_EQ(list.first->previous, nullptr);
        EXPECT_EQ(list.last->next, nullptr);
    }
    EXPECT_EQ(Item::alive, 0) << "the list deletes what it still holds";
}

TEST(OwnerList, DeletingAnItemUnlinksItWherever) {
    struct Case {
        const char* name;
        int deleted;  // index among 0..3
        std::vector<int> after;
    } cases[] = {
        {"first", 0, {1, 2, 3}},
        {"middle", 2, {0, 1, 3}},
        {"last", 3, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Item::alive = 0;
        QivOwnerList<Item> list;
        std::vector<Item*> items;
        for (int n = 0; n < 4; ++n)
            items.push_back(new Item(&list, n, list.last));
        delete items[size_t(c.deleted)];
        EXPECT_EQ(Numbers(list), c.after);
        EXPECT_EQ(Item::alive, 3);
        list.Clear();
        EXPECT_EQ(Item::alive, 0);
    }
}

TEST(OwnerList, ClearDeletesEachItemOnceAndLeavesAnEmptyList) {
    Item::alive = 0;
    QivOwnerList<Item> list;
    new Item(&list, 1, nullptr);
    Item* only = list.first;
    delete only;  // the list is empty again
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    for (int n = 0; n < 3; ++n)
        new Item(&list, n, list.last);
    list.Clear();
    EXPECT_EQ(Item::alive, 0);
    EXPECT_EQ(Numbers(list), std::vector<int>{});
    list.Clear();  // clearing an empty list does nothing
    new Item(&list, 7, nullptr);
    EXPECT_EQ(Numbers(list), std::vector<int>{7}) << "usable after clearing";
}

TEST(OwnerList, UnlinkLeavesAnItemThatIsNotInTheList) {
    Item::alive = 0;
    QivOwnerList<Item> list;
    Item* a = new Item(&list, 1, nullptr);
    new Item(&list, 2, a);
    list.Unlink(a);
    EXPECT_EQ(Numbers(list), std::vector<int>{2});
    list.Unlink(a);  // again: nothing changes
    EXPECT_EQ(Numbers(list), std::vector<int>{2});
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(a->previous, nullptr);
    delete a;  // its destructor's unlink is the third
    EXPECT_EQ(Numbers(list), std::vector<int>{2});
    EXPECT_EQ(Item::alive, 1);
}

}  // namespace
