/*
 * Checks how launching the main screen seeds or completes the store's task lists, and which list
 * it shows first. Each list is read back as a ListRow, and rows are sorted by order then type, so
 * one equality check compares the whole set of lists. operator<< lets gtest print a row that
 * differs. Tests that start from a filled store add lists directly and save them before launch, so
 * the rows read before launch are the baseline the rows after launch must keep.
 */
#include "MainScreenTestSupport.h"

#include <set>
#include <tuple>

namespace {

using DefaultListsTest = MainScreenTest;

// The attributes compared for one task list; the defaulted == makes whole vectors of rows
// comparable in one EXPECT_EQ.
struct ListRow {
    std::string type;
    std::int64_t order;
    std::string name;
    bool candelete;
    bool canrename;
    bool operator==(const ListRow&) const = default;
};

// The bools print as digits without boolalpha, so the flags show side by side, e.g. REMINDER 1
// "ZUMI" 01.
std::ostream& operator<<(std::ostream& out, const ListRow& row)
{
    return out << row.type << " " << row.order << " \"" << row.name << "\" " << row.candelete << row.canrename;
}

ListRow rowOf(const NSManagedObject& list)
{
    // Missing attributes become "-", -99 or false, so an unset value shows as a mismatch instead
    // of passing for a real value.
    return { list.stringValue("type").value_or("-"), list.intValue("order").value_or(-99),
        list.stringValue("name").value_or("-"), list.boolValue("candelete").value_or(false),
        list.boolValue("canrename").value_or(false) };
}

std::vector<ListRow> listsByOrder(DefaultListsTest& test)
{
    auto lists = test.records("TaskList");
    // A missing order counts as 0, and equal orders fall back to comparing type, so lists that
    // share an order still come out in a fixed sequence.
    std::sort(lists.begin(), lists.end(), [](auto& a, auto& b) {
        return std::make_tuple(a->intValue("order").value_or(0), a->stringValue("type").value_or(""))
            < std::make_tuple(b->intValue("order").value_or(0), b->stringValue("type").value_or(""));
    });
    std::vector<ListRow> rows;
    for (auto& list : lists)
        rows.push_back(rowOf(*list));
    return rows;
}

TEST_F(DefaultListsTest, AnEmptyStoreGetsTheTenDefaultListsAndShowsZumi)
{
    launch();
    const std::vector<ListRow> expected {
        { "SEARCH", 0, "ALL & SEARCH", false, false },
        { "REMINDER", 1, "ZUMI", false, true },
        { "IDEA", 2, "IDEA", true, true },
        { "WORK", 3, "WORK", true, true },
        { "TOBUY", 4, "TO BUY", true, true },
        { "HOUSEHOLD", 5, "HOUSEHOLD", true, true },
        { "SCHOOL", 6, "SCHOOL", true, true },
        { "TRAVEL", 7, "TRAVEL", true, true },
        { "TOLISTEN", 8, "TO LISTEN", true, true },
        { "TOREAD", 9, "TO READ", true, true },
    };
    EXPECT_EQ(listsByOrder(*this), expected);
    // Every list needs its own non-empty guid: ten distinct values and no empty string among them.
    std::set<std::string> guids;
    for (auto& list : records("TaskList"))
        guids.insert(list->stringValue("guid").value_or(""));
    EXPECT_EQ(guids.size(), 10u);
    EXPECT_FALSE(guids.count(""));
    ASSERT_TRUE(screen->currentTaskList());
    EXPECT_EQ(screen->currentTaskList()->stringValue("name"), "ZUMI");

    // Saved, and a second run adds nothing.
    EXPECT_FALSE(context->hasChanges());
    screen->initTaskList();
    EXPECT_EQ(listsByOrder(*this), expected);
}

TEST_F(DefaultListsTest, AStoreWithoutTheAllTasksListGetsOneFirstAndNothingElseChanges)
{
    auto work = addList("Office", "WORK");
    work->setValue("order", 2);
    auto late = addList("Later reminders", "REMINDER");
    late->setValue("order", 5);
    auto early = addList("Mine", "REMINDER");
    early->setValue("order", 3);
    early->setValue("candelete", true);
    mgr->save();
    auto before = listsByOrder(*this);

    launch();
    auto after = listsByOrder(*this);
    ASSERT_EQ(after.size(), before.size() + 1);
    // The added all-tasks list takes order -1, below every existing list, so it sorts first; the
    // rows after it must equal the saved ones exactly.
    EXPECT_EQ(after.front(), (ListRow { "SEARCH", -1, "ALL & SEARCH", false, false }));
    EXPECT_EQ(std::vector<ListRow>(after.begin() + 1, after.end()), before);
    // The lists column starts on the first list below the all-tasks list,
    // over what the default lists chose while loading.
    EXPECT_EQ(screen->currentTaskList(), work);
    // Left to itself, the "REMINDER" list lowest in order is shown.
    screen->setCurrentTaskList(nullptr);
    screen->initTaskList();
    // early wins over late on order, 3 against 5; its candelete flag does not keep it from being
    // chosen.
    EXPECT_EQ(screen->currentTaskList(), early);
}

TEST_F(DefaultListsTest, WithoutAReminderListTheShownListStaysAsItWas)
{
    addList("Ideas", "IDEA");
    launch();
    // The one IDEA list plus the all-tasks list that launch adds; with no REMINDER list, no list
    // is created for the screen to show.
    EXPECT_EQ(records("TaskList").size(), 2u);

    auto ideas = records("TaskList");
    auto chosen = ideas.front();
    screen->updateList(chosen);
    // With no REMINDER list to fall back on, initTaskList keeps whatever updateList chose and adds
    // no list.
    screen->initTaskList();
    EXPECT_EQ(screen->currentTaskList(), chosen);
    EXPECT_EQ(records("TaskList").size(), 2u);
}

} // namespace
