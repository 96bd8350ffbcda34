/*
 * Tests NSFetchedResultsController against a store of OpenItem and ClosedItem records sorted by
 * priority then time, both newest first, and filtered on the count attribute. Each test edits
 * records in the main context, or in a scratch context merged on save, then compares two things
 * with what is expected: the changes a FetchedResultsChecker recorded, batch by batch, and the
 * controller's rows against a fresh fetch of the same request. Further tests bound how many rows a
 * one-record change visits and moves, check the blocked row list NSFetchedResultsRows against a
 * plain sorted vector, check that rows become objects only when read, and check that a column
 * fetched in two parts behaves as one read whole.
 */
#include "CoreDataTestSupport.h"
#include "Platform/CoreData/NSAttributeKeyList.h"
#include "support/CoreDataTestAccess.h"
#include "support/FetchedResultsChecker.h"
#include "support/TemporaryHome.h"

#include <random>

namespace {

using Change = FetchedResultsChecker::Change;

// Inserts an unsaved record of the given entity. The list key is stored in the count attribute,
// which the fixture's predicate filters on, so list 1 is inside the filter and any other value is
// outside it.
std::shared_ptr<NSManagedObject> add(NSManagedObjectContext& context, const std::string& entity,
    const std::string& guid, int priority, double time, int list)
{
    auto item = context.insertNewObjectForEntityForName(entity);
    item->setValue("guid", guid);
    item->setValue("priority", priority);
    item->setValue("time", time);
    item->setValue("count", list);
    return item;
}

// The main screen's arrangement: one controller per kind over the main
// context, sorted by priority then time, both newest first, filtered by a
// list key; new records come from a scratch context merged on save.
class FetchedResultsTest : public testing::Test {
protected:
    // Sorted on priority then time, both descending, the six list-1 open items land as o5 (2,105),
    // o2 (2,102), o4 (1,104), o1 (1,101), o3 (0,103), o0 (0,100). other-list is in list 2, and c0
    // is the only closed item.
    void SetUp() override
    {
        stack = openStack(home.path() + "/Store.sqlite");
        for (int i = 0; i < 6; ++i)
            add(*stack.context, "OpenItem", "o" + std::to_string(i), i % 3, 100 + i, 1);
        add(*stack.context, "OpenItem", "other-list", 2, 50, 2);
        add(*stack.context, "ClosedItem", "c0", 1, 10, 1);
        ASSERT_TRUE(stack.context->save());
        // The controllers fetch only after the save, so the seeded records are rows from the start
        // and no checker records a batch for them.
        open = watch("OpenItem", openChecker);
        closed = watch("ClosedItem", closedChecker);
    }

    // Drops any observer that saveAndMerge left behind when its save assertion returned before
    // removeObserver ran.
    void TearDown() override { NSNotificationCenter::defaultCenter().removeObserver(this); }

    NSFetchRequest request(const std::string& entity) const
    {
        NSFetchRequest request(entity);
        request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey("priority", false),
            NSSortDescriptor::sortDescriptorWithKey("time", false) });
        // Only records whose count is 1 are rows; setting count to any other value takes a record
        // out of the controller.
        request.setPredicate(NSPredicate::predicateWithFormat("count == %@", 1));
        return request;
    }

    // Fetches at once and replaces the caller's checker through the reference, so the fixture
    // member points to the checker attached to this controller. Any earlier checker held by that
    // member is released.
    std::shared_ptr<NSFetchedResultsController> watch(const std::string& entity,
        std::shared_ptr<FetchedResultsChecker>& checker)
    {
        auto controller = NSFetchedResultsController::make(request(entity), stack.context);
        EXPECT_TRUE(controller->performFetch());
        checker = std::make_shared<FetchedResultsChecker>();
        checker->attach(controller, checker);
        return controller;
    }

    // Searches the Item entity by guid and takes the first match. at(0) throws when nothing
    // matches, so the guid must exist in the store or in the main context.
    std::shared_ptr<NSManagedObject> find(const std::string& guid)
    {
        NSFetchRequest byGuid("Item");
        byGuid.setPredicate(NSPredicate::predicateWithFormat("guid == %@", guid));
        return stack.context->executeFetchRequest(byGuid)->at(0);
    }

    // Saves a scratch context and merges it into the main one, as the
    // commit of a new task does.
    void saveAndMerge(NSManagedObjectContext& scratch)
    {
        // The observer listens only to saves of this scratch context and merges inside the
        // notification, so the controllers see the changes before save returns. Removing it
        // afterwards keeps later saves of the same scratch context from merging.
        NSNotificationCenter::defaultCenter().addObserver(this, NSManagedObjectContextDidSaveNotification, &scratch,
            [this](const NSNotification& note) { stack.context->mergeChangesFromContextDidSaveNotification(note); });
        ASSERT_TRUE(scratch.save());
        NSNotificationCenter::defaultCenter().removeObserver(this);
    }

    // Lists the rows' guids in controller order; dereferencing the optional assumes every row has
    // a guid.
    std::vector<std::string> rows(const NSFetchedResultsController& controller)
    {
        std::vector<std::string> result;
        for (auto& object : controller.fetchedObjects())
            result.push_back(*object->stringValue("guid"));
        return result;
    }

    TemporaryHome home;
    TestStack stack;
    std::shared_ptr<NSFetchedResultsController> open, closed;
    std::shared_ptr<FetchedResultsChecker> openChecker, closedChecker;
};

TEST_F(FetchedResultsTest, FetchesOneSortedSection)
{
    EXPECT_EQ(rows(*open), (std::vector<std::string> { "o5", "o2", "o4", "o1", "o3", "o0" }));
    ASSERT_EQ(open->sections().size(), 1u);
    EXPECT_EQ(open->sections()[0].numberOfObjects, 6u);
    EXPECT_EQ(open->objectAtIndexPath(NSIndexPath::indexPathForRow(1, 0))->stringValue("guid"), "o2");
    // Row 6 is one past the last of the six rows, so the lookup answers null rather than a row.
    EXPECT_EQ(open->objectAtIndexPath(NSIndexPath::indexPathForRow(6, 0)), nullptr);
    EXPECT_EQ(rows(*closed), (std::vector<std::string> { "c0" }));
}

TEST_F(FetchedResultsTest, MergedSaveOfAScratchContextReportsAnInsert)
{
    auto scratch = stack.newContext();
    // The new record has priority 1 and time 500, newer than o4's 104, so it sorts right after the
    // two priority-2 rows, at row 2. The -1 in the expected change is the old index of a record
    // that was not a row.
    auto fresh = add(*scratch, "OpenItem", "new", 1, 500, 1);
    saveAndMerge(*scratch);

    ASSERT_EQ(openChecker->batches.size(), 1u);
    EXPECT_EQ(openChecker->batches[0], (std::vector<Change> { { NSFetchedResultsChangeInsert, "new", -1, 2 } }));
    // The ClosedItem controller is not told of an OpenItem insert, so its checker holds no batch.
    EXPECT_TRUE(closedChecker->batches.empty());
    // Found through the scratch context's own object, as the flash does.
    EXPECT_EQ(open->indexPathForObject(*fresh), NSIndexPath::indexPathForRow(2, 0));
    EXPECT_EQ(closed->indexPathForObject(*fresh), std::nullopt);
}

TEST_F(FetchedResultsTest, ReorderingChangeIsAMoveAndOtherChangesAreUpdates)
{
    find("o0")->setValue("priority", 2); // o0 rises to the top
    find("o4")->setValue("content", "edited"); // stays in place
    // processPendingChanges alone delivers the batch, without a save. o0, now priority 2 with time
    // 100, sorts after o5 and o2 and goes from row 5 to row 2. o4 keeps its place among the
    // others, but its index shifts from 2 to 3, so its update carries both indexes.
    stack.context->processPendingChanges();
    ASSERT_EQ(openChecker->batches.size(), 1u);
    EXPECT_EQ(openChecker->batches[0],
        (std::vector<Change> { { NSFetchedResultsChangeMove, "o0", 5, 2 }, { NSFetchedResultsChangeUpdate, "o4", 2, 3 } }));
    EXPECT_EQ(rows(*open), (std::vector<std::string> { "o5", "o2", "o0", "o4", "o1", "o3" }));
}

TEST_F(FetchedResultsTest, SwappingTwoNeighboursMovesOneOfThem)
{
    // As the lists column exchanges two lists' orders in one save.
    find("o5")->setValue("time", 102);
    // After the swap o2 (time 105) sorts before o5 (time 102), and both edited records appear as
    // two entries of a single batch.
    find("o2")->setValue("time", 105);
    ASSERT_TRUE(stack.context->save());
    ASSERT_EQ(openChecker->batches.size(), 1u);
    EXPECT_EQ(openChecker->batches[0].size(), 2u);
    EXPECT_EQ(rows(*open), (std::vector<std::string> { "o2", "o5", "o4", "o1", "o3", "o0" }));
}

TEST_F(FetchedResultsTest, LeavingTheFilterIsADeleteAndEnteringItAnInsert)
{
    // o1 leaves the filter from row 3, and the delete carries -1 as its new index.
    find("o1")->setValue("count", 2);
    stack.context->processPendingChanges();
    ASSERT_EQ(openChecker->batches.size(), 1u);
    EXPECT_EQ(openChecker->batches[0], (std::vector<Change> { { NSFetchedResultsChangeDelete, "o1", 3, -1 } }));

    // A record the main context never met enters the filter through a merge.
    auto worker = stack.newContext();
    NSFetchRequest byGuid("Item");
    byGuid.setPredicate(NSPredicate::predicateWithFormat("guid == 'other-list'"));
    // The worker context fetches other-list itself, because the main context never loaded it. With
    // priority 2 and time 50, it enters after o5 and o2, at row 2.
    worker->executeFetchRequest(byGuid)->at(0)->setValue("count", 1);
    saveAndMerge(*worker);
    ASSERT_EQ(openChecker->batches.size(), 2u);
    EXPECT_EQ(openChecker->batches[1], (std::vector<Change> { { NSFetchedResultsChangeInsert, "other-list", -1, 2 } }));
}

TEST_F(FetchedResultsTest, KindMoveIsADeleteInOneControllerAndAnInsertInTheOther)
{
    auto old = find("o2");
    // A kind move is a new ClosedItem with the same guid plus deletion of the OpenItem. The open
    // controller loses row 1, and the closed one gains row 0, ahead of c0's priority 1.
    auto moved = add(*stack.context, "ClosedItem", "o2", 2, 102, 1);
    stack.context->deleteObject(old);
    ASSERT_TRUE(stack.context->save());
    ASSERT_EQ(openChecker->batches.size(), 1u);
    EXPECT_EQ(openChecker->batches[0], (std::vector<Change> { { NSFetchedResultsChangeDelete, "o2", 1, -1 } }));
    ASSERT_EQ(closedChecker->batches.size(), 1u);
    EXPECT_EQ(closedChecker->batches[0], (std::vector<Change> { { NSFetchedResultsChangeInsert, "o2", -1, 0 } }));
    // The save itself announces nothing more.
    EXPECT_EQ(openChecker->batches.size(), 1u);
}

// A controller that fetched while new records were still to be announced
// holds them: when they are deleted before that announcement, it must still
// hear of the delete.
TEST_F(FetchedResultsTest, ANewRecordDeletedBeforeItsInsertIsAnnouncedLeavesTheControllersThatFetchedIt)
{
    // Each case inserts unsaved records and lets a fresh controller fetch them, then deletes them.
    // Optionally the records are first copied into ClosedItem records, and optionally the run loop
    // is drained before the save.
    struct Case {
        int records;
        bool movedToTheOtherKind; // copied into a new record of it, then deleted
        bool drainBeforeSave;
    };
    // Keeps guids unique across cases, since the ClosedItem copies made by earlier cases stay in
    // the store.
    int serial = 0;
    for (const Case& c : { Case { 1, false, true }, Case { 3, true, false }, Case { 4, true, true } }) {
        SCOPED_TRACE(testing::Message() << c.records << " records" << (c.movedToTheOtherKind ? ", moved" : ""));
        std::vector<std::shared_ptr<NSManagedObject>> fresh;
        for (int i = 0; i < c.records; ++i)
            fresh.push_back(add(*stack.context, "OpenItem", "f" + std::to_string(serial++), i % 3, 500 + i, 1));
        // The fresh controller fetches while the inserts are still pending, so its fetch holds
        // them; watch also points openChecker at this controller.
        auto late = watch("OpenItem", openChecker);
        // open has not yet been told of the pending inserts, so the new fetch holds exactly the
        // new records more. All of them are OpenItem records in list 1.
        ASSERT_EQ(late->fetchedObjects().size(), rows(*open).size() + fresh.size()) << "the fetch holds the new records";
        for (auto& record : fresh) {
            if (c.movedToTheOtherKind) {
                auto copy = stack.context->insertNewObjectForEntityForName("ClosedItem");
                // Copies the four sort and filter attributes into the ClosedItem, so the copy is a
                // row of the closed controller.
                copy->setValuesForKeysFromObject(NSAttributeKeyList { "guid", "priority", "time", "count" }, *record);
            }
            stack.context->deleteObject(record);
        }
        if (c.drainBeforeSave)
            NSRunLoop::mainRunLoop().drain();
        ASSERT_TRUE(stack.context->save());
        // Every controller, the earlier open one included, must match a fresh fetch of its own
        // request after the save.
        for (auto* controller : { late.get(), open.get(), closed.get() }) {
            auto fresh = stack.context->executeFetchRequest(controller->fetchRequest());
            std::vector<std::string> expected;
            for (auto& object : *fresh)
                expected.push_back(*object->stringValue("guid"));
            EXPECT_EQ(rows(*controller), expected) << controller->fetchRequest().entityName();
        }
        // The next case compares against the controller that has just caught up.
        open = late;
    }
}

TEST_F(FetchedResultsTest, RandomBatchesKeepTheRowsInStepWithTheStore)
{
    // A fixed seed makes every run repeat the same 150 rounds.
    std::mt19937 random(20250602);
    // Answers a value in [0, n); n must be positive.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto scratch = stack.newContext();
    int serial = 0;
    for (int round = 0; round < 150; ++round) {
        // One round in three works in the scratch context, which is saved and merged at the end of
        // the round.
        bool inScratch = pick(3) == 0;
        NSManagedObjectContext& context = inScratch ? *scratch : *stack.context;
        // A snapshot of the chosen context's records of both kinds. New records are appended to it
        // so that later steps can pick them.
        auto everything = *context.executeFetchRequest(NSFetchRequest("Item"));
        // Now and then a batch large enough to be merged in one pass rather
        // than row by row.
        for (int step = round % 10 == 9 ? 40 : pick(5) + 1; step > 0; --step) {
            // The scratch context only adds and removes records, as the
            // application's does; edits happen in the main context.
            int action = inScratch ? pick(2) : pick(6);
            // An empty snapshot forces an insert, so the pick below never gets zero.
            if (action == 0 || everything.empty()) {
                everything.push_back(add(context, pick(2) ? "OpenItem" : "ClosedItem", "n" + std::to_string(serial++),
                    pick(3), pick(4) * 10, 1 + pick(2)));
                continue;
            }
            auto& target = everything[static_cast<size_t>(pick(static_cast<int>(everything.size())))];
            // A record deleted earlier in the round, or deleted and saved in an earlier round, is
            // skipped.
            if (target->isDeleted() || !target->managedObjectContext())
                continue;
            switch (action) {
            case 1:
                context.deleteObject(target);
                break;
            case 2:
                target->setValue("priority", pick(3));
                break;
            case 3:
                target->setValue("time", pick(4) * 10);
                break;
            case 4:
                target->setValue("count", 1 + pick(2));
                break;
            default:
                target->setValue("content", "c" + std::to_string(round));
                break;
            }
        }
        // Main-context rounds end either in a save or in a drain of the main run loop, so changes
        // reach the controllers both ways.
        if (inScratch)
            saveAndMerge(*scratch);
        else if (pick(2))
            ASSERT_TRUE(stack.context->save());
        else
            NSRunLoop::mainRunLoop().drain();
        // Stops at the first failure, so one divergence is not reported again in every later
        // round.
        if (HasFailure())
            return;
        for (auto* controller : { open.get(), closed.get() }) {
            auto fresh = stack.context->executeFetchRequest(controller->fetchRequest());
            std::vector<std::string> expected;
            for (auto& object : *fresh)
                expected.push_back(*object->stringValue("guid"));
            ASSERT_EQ(rows(*controller), expected) << "round " << round;
        }
    }
    // Requires more than 50 batches over the 150 rounds, so the random changes did reach the open
    // controller.
    EXPECT_GT(openChecker->batches.size(), 50u);
}

} // namespace

namespace {

// A save that names one record costs the controllers a few comparisons,
// found by bisection, whether the column holds 1,000 rows or 20,000.
TEST(FetchedResultsScaleTest, AOneRecordSaveVisitsRowsByTheChangeNotByTheColumn)
{
    TemporaryHome home;
    TestStack stack = openStack(home.path() + "/Store.sqlite");
    // Only the first 1,000 records are in list 1. The small controller's count == 1 holds those,
    // and the large one's count >= 1 holds all 20,000.
    for (int i = 0; i < 20000; ++i)
        add(*stack.context, "OpenItem", "o" + std::to_string(i), i % 3, 1000 + i, i < 1000 ? 1 : 2);
    ASSERT_TRUE(stack.context->save());
    auto watchList = [&](const char* format) {
        NSFetchRequest request("OpenItem");
        request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey("priority", false),
            NSSortDescriptor::sortDescriptorWithKey("time", false) });
        request.setPredicate(NSPredicate::predicateWithFormat(format, 1));
        auto controller = NSFetchedResultsController::make(request, stack.context);
        EXPECT_TRUE(controller->performFetch());
        return controller;
    };
    // Both controllers share a sort order and a context, so one change reaches both and their
    // costs can be compared.
    auto small = watchList("count == %@"), large = watchList("count >= %@");
    ASSERT_EQ(small->fetchedObjects().size(), 1000u);
    ASSERT_EQ(large->fetchedObjects().size(), 20000u);
    // Each batch is checked against the rows, as a table would.
    std::shared_ptr<FetchedResultsChecker> smallChecker = std::make_shared<FetchedResultsChecker>(),
                                           largeChecker = std::make_shared<FetchedResultsChecker>();
    smallChecker->attach(small, smallChecker);
    largeChecker->attach(large, largeChecker);

    auto scratch = stack.newContext();
    auto merge = [&] {
        // Only its address is used, as the observer's key for adding and for removing.
        int token;
        NSNotificationCenter::defaultCenter().addObserver(&token, NSManagedObjectContextDidSaveNotification,
            scratch.get(), [&](const NSNotification& note) { stack.context->mergeChangesFromContextDidSaveNotification(note); });
        ASSERT_TRUE(scratch->save());
        NSNotificationCenter::defaultCenter().removeObserver(&token);
    };
    // The first batch after a fetch learns which records are rows once.
    add(*scratch, "OpenItem", "warm-up", 1, 5, 1);
    // Done before the measured cases, so the one-time learning is not counted against them.
    merge();

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases {
        { "a new record", [&] {
             // Time 1500.5 falls between the records with times 1500 and 1501, so the insert lands
             // inside both columns rather than at either end.
             add(*scratch, "OpenItem", "new", 1, 1500.5, 1);
             merge();
         } },
        { "an edit that keeps the order", [&] {
             // content is not a sort key, so the edit keeps row 500 where it is.
             stack.context->executeFetchRequest(small->fetchRequest())->at(500)->setValue("content", "edited");
             ASSERT_TRUE(stack.context->save());
         } },
        { "a deletion", [&] {
             // Deletes the small column's row 10, which is also a row of the large column.
             stack.context->deleteObject(stack.context->executeFetchRequest(small->fetchRequest())->at(10));
             ASSERT_TRUE(stack.context->save());
         } },
    };
    for (auto& c : cases) {
        const size_t smallBatches = smallChecker->batches.size(), largeBatches = largeChecker->batches.size();
        c.change();
        // Each case must reach each controller as exactly one batch; otherwise the counts below
        // would mix several batches.
        EXPECT_EQ(smallChecker->batches.size(), smallBatches + 1) << c.what;
        EXPECT_EQ(largeChecker->batches.size(), largeBatches + 1) << c.what;
        // Bisection over 20,000 rows takes about 15 steps, over 1,000 about
        // 10; a pass over the rows would take thousands.
        EXPECT_LE(NSFetchedResultsControllerTestAccess::rowsVisited(*small), 40u) << c.what;
        EXPECT_LE(NSFetchedResultsControllerTestAccess::rowsVisited(*large), 40u) << c.what;
        // The large column may cost at most 10 visits more than the small one, although it holds
        // twenty times the rows.
        EXPECT_LE(NSFetchedResultsControllerTestAccess::rowsVisited(*large),
            NSFetchedResultsControllerTestAccess::rowsVisited(*small) + 10)
            << c.what;
        // Putting a row in or taking one out moves the rows near it, not
        // every row after it: a flat list would move thousands of the
        // large controller's rows for each of these.
        EXPECT_LE(NSFetchedResultsControllerTestAccess::rowsMoved(*small), 600u) << c.what;
        EXPECT_LE(NSFetchedResultsControllerTestAccess::rowsMoved(*large), 600u) << c.what;
    }
}

// The blocked row list against a plain sorted list, through random batches
// of insertions and removals of every size, from empty to several thousand
// rows: every row in its place, and searches agreeing with the plain list.
TEST(FetchedResultsRowsTest, FollowAPlainSortedListThroughChanges)
{
    // With a fixed seed, the 300 rounds mix rebuilds, insert batches and removal batches.
    std::mt19937 random(11);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    // Each row carries only an object ID, whose primary key serves as the row's sort key in this
    // test.
    auto row = [](std::int64_t key) { return NSFetchedResultsRow { NSManagedObjectID(nullptr, key, nullptr), {}, nullptr }; };
    std::vector<std::int64_t> plain;
    NSFetchedResultsRows rows;
    std::int64_t serial = 0;
    auto fresh = [&](size_t n) {
        std::vector<std::int64_t> keys;
        for (size_t i = 0; i < n; ++i)
            keys.push_back(static_cast<std::int64_t>(pick(1000000)) * 100000 + serial++);
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    for (int round = 0; round < 300; ++round) {
        // One round in ten rebuilds the list. Rounds with kind 1 to 5, and any round on an empty
        // list, insert; the rest remove.
        const size_t kind = pick(10);
        if (kind == 0) {
            // May be empty, since pick(3000) can answer 0.
            plain = fresh(pick(3000));
            // A fetch appends the rows one by one into full blocks; a
            // list handed over whole is cut into even ones.
            if (pick(2)) {
                rows = {};
                for (auto key : plain)
                    rows.append(row(key));
            } else {
                std::vector<NSFetchedResultsRow> all;
                for (auto key : plain)
                    all.push_back(row(key));
                rows.assign(std::move(all));
            }
        } else if (kind < 6 || plain.empty()) {
            // Usually one to three keys; one time in four, up to 800 in a single batch.
            std::vector<std::int64_t> keys = fresh(pick(4) == 0 ? pick(800) + 1 : pick(3) + 1);
            std::vector<size_t> places;
            std::vector<NSFetchedResultsRow> added;
            for (auto key : keys) {
                // Places are indexes into the list as it was before the batch, and they do not
                // decrease because the keys are sorted. For example, keys 5 and 7 going into [4,
                // 6, 8] get places 1 and 2.
                places.push_back(static_cast<size_t>(std::lower_bound(plain.begin(), plain.end(), key) - plain.begin()));
                added.push_back(row(key));
            }
            rows.insert(places, std::move(added));
            std::vector<std::int64_t> merged;
            std::merge(plain.begin(), plain.end(), keys.begin(), keys.end(), std::back_inserter(merged));
            plain = std::move(merged);
        } else {
            std::vector<size_t> gone;
            // Usually one to three indexes; one time in four, up to the whole list. Duplicates are
            // dropped below, so fewer rows may be removed.
            const size_t n = pick(4) == 0 ? pick(plain.size()) + 1 : pick(3) + 1;
            for (size_t i = 0; i < n; ++i)
                gone.push_back(pick(plain.size()));
            std::sort(gone.begin(), gone.end());
            gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
            std::vector<std::int64_t> removed, expected;
            // erase must hand each removed row to the callback in ascending index order, which is
            // checked against the plain list's entries at the same indexes.
            rows.erase(gone, [&](const NSFetchedResultsRow& r) { removed.push_back(r.objectID.primaryKey()); });
            for (size_t i : gone)
                expected.push_back(plain[i]);
            ASSERT_EQ(removed, expected) << "round " << round;
            // Erasing from the highest index down keeps the lower indexes valid.
            for (size_t i = gone.size(); i-- > 0;)
                plain.erase(plain.begin() + static_cast<long>(gone[i]));
        }
        ASSERT_EQ(rows.size(), plain.size()) << "round " << round;
        std::vector<std::int64_t> seen;
        // Returning false keeps findIf going, so it visits every row, and the index it passes must
        // match the row's position.
        rows.findIf([&](const NSFetchedResultsRow& r, size_t at) {
            EXPECT_EQ(at, seen.size());
            seen.push_back(r.objectID.primaryKey());
            return false;
        });
        ASSERT_EQ(seen, plain) << "round " << round;
        for (size_t probe = 0; probe < 20 && !plain.empty(); ++probe) {
            const size_t at = pick(plain.size());
            ASSERT_EQ(rows[at].objectID.primaryKey(), plain[at]) << "round " << round << " row " << at;
            // A key one below, equal to, or one above an existing key, so the search is tried both
            // on a row and beside it.
            const std::int64_t key = plain[at] + static_cast<std::int64_t>(pick(3)) - 1;
            auto isBefore = [&](const NSFetchedResultsRow& r) { return r.objectID.primaryKey() < key; };
            // The answer is the first row not before key, as lower_bound gives it on the plain
            // list.
            const size_t expected = static_cast<size_t>(std::lower_bound(plain.begin(), plain.end(), key) - plain.begin());
            EXPECT_EQ(rows.partitionPoint(isBefore), expected);
            // From any row at or before the answer, near it or far.
            const size_t from = pick(2) ? pick(expected + 1) : expected - std::min(expected, pick(4));
            EXPECT_EQ(rows.partitionPointFrom(from, isBefore), expected) << "from " << from;
        }
    }
}

TEST_F(FetchedResultsTest, RecordDeletedHereStaysGoneWhenAMergeUpdatesIt)
{
    // o3 is deleted here but not saved, so the store still holds it for the worker.
    auto doomed = find("o3");
    stack.context->deleteObject(doomed);
    stack.context->processPendingChanges();
    auto worker = stack.newContext();
    // The merge carries an update for a record this context has deleted, and the delete must win.
    worker->existingObjectWithID(doomed->objectID())->setValue("content", "edited elsewhere");
    saveAndMerge(*worker);
    EXPECT_EQ(open->indexPathForObject(*doomed), std::nullopt);
    EXPECT_EQ(rows(*open), (std::vector<std::string> { "o5", "o2", "o4", "o1", "o0" }));
    ASSERT_TRUE(stack.context->save());
    // Seven open items were seeded and o3 is gone, so six remain, other-list among them.
    EXPECT_EQ(stack.context->countForFetchRequest(NSFetchRequest("OpenItem")), 6u);
}

} // namespace

namespace {

// Rows become objects only when read, a batch at a time; the records and
// their order are those of a fetch of whole objects, and a record deleted
// through another context leaves the rows though this context never read it.
TEST(FetchedResultsFaultingTest, RowsAreReadInBatchesWhenAsked)
{
    TemporaryHome home;
    TestStack stack = openStack(home.path() + "/Store.sqlite");
    // Times repeat every 7 records, so many rows tie on both sort keys. The comparisons below
    // require the controller to order ties as a plain fetch does.
    for (int i = 0; i < 1000; ++i)
        add(*stack.context, "OpenItem", "o" + std::to_string(i), i % 3, 1000 + i % 7, 1);
    ASSERT_TRUE(stack.context->save());
    NSFetchRequest request("OpenItem");
    request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey("priority", false),
        NSSortDescriptor::sortDescriptorWithKey("time", false) });

    // A fresh context holds no objects yet, so every object the controller reads counts toward
    // rowsRead.
    auto viewer = stack.newContext();
    auto controller = NSFetchedResultsController::make(request, viewer);
    ASSERT_TRUE(controller->performFetch());
    ASSERT_EQ(controller->fetchedObjects().size(), 1000u);
    EXPECT_EQ(NSFetchedResultsControllerTestAccess::rowsRead(*controller), 0u)
        << "fetching and counting read no record";
    // Reading row 505 turns only the batch that holds it into objects, exactly kFetchBatchSize
    // records.
    auto middle = controller->objectAtIndexPath(NSIndexPath::indexPathForRow(505, 0));
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(NSFetchedResultsControllerTestAccess::rowsRead(*controller), NSFetchedResultsController::kFetchBatchSize)
        << "the row's batch";
    auto plain = viewer->executeFetchRequest(request);
    ASSERT_EQ(plain->size(), 1000u);
    // The plain fetch in the same context must return the very object the controller handed out,
    // not a second object for the same record.
    EXPECT_EQ(middle, (*plain)[505]) << "one live object per record";

    // Another context deletes a record the viewer has not read.
    auto other = NSFetchedResultsController::make(request, stack.newContext());
    ASSERT_TRUE(other->performFetch());
    const std::string doomed = *(*plain)[700]->stringValue("guid");
    // Releases the viewer's objects before the deletion.
    plain.reset();
    auto worker = stack.newContext();
    NSFetchRequest byGuid("Item");
    byGuid.setPredicate(NSPredicate::predicateWithFormat("guid == %@", doomed));
    worker->deleteObject(worker->executeFetchRequest(byGuid)->at(0));
    int token;
    // The merge goes to the other controller's context, which has read no record.
    NSNotificationCenter::defaultCenter().addObserver(&token, NSManagedObjectContextDidSaveNotification, worker.get(),
        [&](const NSNotification& note) { other->managedObjectContext()->mergeChangesFromContextDidSaveNotification(note); });
    ASSERT_TRUE(worker->save());
    NSNotificationCenter::defaultCenter().removeObserver(&token);
    // The delete removes its row without reading any record.
    EXPECT_EQ(NSFetchedResultsControllerTestAccess::rowsRead(*other), 0u);
    ASSERT_EQ(other->fetchedObjects().size(), 999u);
    auto full = other->managedObjectContext()->executeFetchRequest(request);
    ASSERT_EQ(full->size(), 999u);
    for (size_t i = 0; i < full->size(); ++i)
        ASSERT_EQ(other->fetchedObjects()[i], (*full)[i]) << "row " << i;
}

} // namespace

namespace {

// A column longer than the rows a fetch reads at once: the rows, their
// order and count, and the changes reported are those of a column read
// whole, whatever comes before the rest of its rows is read.
TEST(FetchedResultsFirstRowsTest, AColumnReadInTwoPartsIsTheColumnReadWhole)
{
    // More than three times the first rows a fetch reads, so a case can reach rows the first part
    // did not hold.
    constexpr int kRows = 250;
    static_assert(kRows > 3 * int(NSFetchedResultsController::kFirstRows));
    NSFetchRequest request("OpenItem");
    request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey("priority", false),
        NSSortDescriptor::sortDescriptorWithKey("time", false) });
    request.setPredicate(NSPredicate::predicateWithFormat("count == %@", 1));

    struct Stage {
        TemporaryHome home;
        TestStack stack;
        std::shared_ptr<NSFetchedResultsController> controller;
        std::shared_ptr<FetchedResultsChecker> checker;
        // The column as a fetch of whole objects in another context reads it.
        std::vector<std::string> before;

        // The column as a fetch of whole objects in `reader` reads it.
        std::vector<std::string> column(NSManagedObjectContext& reader, const NSFetchRequest& request,
            std::vector<NSManagedObjectID>* ids = nullptr)
        {
            // Also collects the object IDs in column order when ids is given.
            std::vector<std::string> guids;
            auto objects = reader.executeFetchRequest(request);
            for (auto& object : *objects) {
                guids.push_back(*object->stringValue("guid"));
                if (ids)
                    ids->push_back(object->objectID());
            }
            return guids;
        }
        // The live object of the row's record in the controller's context.
        std::shared_ptr<NSManagedObject> at(size_t row)
        {
            // Looks up the record by the guid the reference column had at that row, so it works
            // for rows the controller has not read.
            NSFetchRequest byGuid("Item");
            byGuid.setPredicate(NSPredicate::predicateWithFormat("guid == %@", before.at(row)));
            return stack.context->executeFetchRequest(byGuid)->at(0);
        }
        void saveAndMerge(NSManagedObjectContext& scratch)
        {
            // Only its address is used, as the observer's key.
            int token;
            NSNotificationCenter::defaultCenter().addObserver(&token, NSManagedObjectContextDidSaveNotification,
                &scratch, [&](const NSNotification& note) { stack.context->mergeChangesFromContextDidSaveNotification(note); });
            EXPECT_TRUE(scratch.save());
            NSNotificationCenter::defaultCenter().removeObserver(&token);
        }
    };
    struct Case {
        const char* what;
        // Acts on the stage and answers the batches it expects.
        std::function<std::vector<std::vector<Change>>(Stage&)> act;
    };
    const std::vector<Case> cases {
        { "a row past the first ones is read (a scroll)",
            [](Stage& s) -> std::vector<std::vector<Change>> {
                // Row 200 lies past the first rows read and must answer the reference column's
                // guid; one past the end answers null.
                auto object = s.controller->objectAtIndexPath(NSIndexPath::indexPathForRow(200, 0));
                EXPECT_EQ(object ? object->stringValue("guid") : std::nullopt, s.before[200]);
                EXPECT_EQ(s.controller->objectAtIndexPath(NSIndexPath::indexPathForRow(long(s.before.size()), 0)),
                    nullptr);
                return {};
            } },
        { "the rest is read on the turn after next",
            [](Stage& s) -> std::vector<std::vector<Change>> {
                // Draining finishes reading the rest of the column, and filling in the rest turns
                // no record into an object.
                NSRunLoop::mainRunLoop().drain();
                EXPECT_FALSE(NSFetchedResultsControllerTestAccess::isReadingRest(*s.controller));
                EXPECT_EQ(NSFetchedResultsControllerTestAccess::rowsRead(*s.controller), 0u)
                    << "reading the rest reads no record";
                return {};
            } },
        { "a row past the first ones is found by its object",
            [](Stage& s) -> std::vector<std::vector<Change>> {
                EXPECT_EQ(s.controller->indexPathForObject(*s.at(180)), NSIndexPath::indexPathForRow(180, 0));
                return {};
            } },
        { "an edit moves a row from past the first ones to the top",
            [](Stage& s) -> std::vector<std::vector<Change>> {
                // Priority 9 is higher than every seeded priority (0 to 2), so row 150 moves to
                // row 0.
                s.at(150)->setValue("priority", 9);
                s.stack.context->processPendingChanges();
                return { { { NSFetchedResultsChangeMove, s.before[150], 150, 0 } } };
            } },
        { "an edit in place past the first ones",
            [](Stage& s) -> std::vector<std::vector<Change>> {
                // content is not a sort key, so row 200 reports an update at the same index.
                s.at(200)->setValue("content", "edited");
                s.stack.context->processPendingChanges();
                return { { { NSFetchedResultsChangeUpdate, s.before[200], 200, 200 } } };
            } },
        { "a row past the first ones deleted and saved",
            [](Stage& s) -> std::vector<std::vector<Change>> {
                s.stack.context->deleteObject(s.at(100));
                EXPECT_TRUE(s.stack.context->save());
                return { { { NSFetchedResultsChangeDelete, s.before[100], 100, -1 } } };
            } },
        { "a row read past the first ones while an edit of a first one waits",
            [](Stage& s) -> std::vector<std::vector<Change>> {
                // Time 1 is older than every seeded time, so row 3 drops to the end of its
                // priority group.
                s.at(3)->setValue("time", 1);
                EXPECT_EQ(s.controller->objectAtIndexPath(NSIndexPath::indexPathForRow(220, 0))->stringValue("guid"),
                    s.before[220]);
                s.stack.context->processPendingChanges();
                // The last of the 75 rows of its priority.
                return { { { NSFetchedResultsChangeMove, s.before[3], 3, 74 } } };
            } },
        { "another context saves a new record past the first ones, then it is merged",
            [](Stage& s) -> std::vector<std::vector<Change>> {
                auto scratch = s.stack.newContext();
                add(*scratch, "OpenItem", "new", 0, 1500, 1);
                s.saveAndMerge(*scratch);
                // The first of the lowest priority, after 2 × 75 rows.
                return { { { NSFetchedResultsChangeInsert, "new", -1, 150 } } };
            } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own home, store and controller, so no case sees another's changes.
        Stage s;
        s.stack = openStack(s.home.path() + "/Store.sqlite");
        for (int i = 0; i < kRows; ++i)
            add(*s.stack.context, "OpenItem", "o" + std::to_string(i), i % 3, 1000 + i % 50, i % 10 == 9 ? 2 : 1);
        ASSERT_TRUE(s.stack.context->save());
        std::vector<NSManagedObjectID> ids;
        s.before = s.column(*s.stack.newContext(), request, &ids);
        // The 250 records less the 25 in list 2.
        ASSERT_EQ(s.before.size(), 225u);
        s.controller = NSFetchedResultsController::make(request, s.stack.context);
        ASSERT_TRUE(s.controller->performFetch());
        // The fetch has read only the first rows and is still to read the rest.
        ASSERT_TRUE(NSFetchedResultsControllerTestAccess::isReadingRest(*s.controller));
        EXPECT_EQ(s.controller->sections().at(0).numberOfObjects, s.before.size());
        EXPECT_EQ(s.controller->fetchedObjects().size(), s.before.size());
        s.checker = std::make_shared<FetchedResultsChecker>();
        // The checker also receives the reference column's object IDs, in column order.
        s.checker->attach(s.controller, s.checker, ids);

        auto expected = c.act(s);
        EXPECT_EQ(s.checker->batches, expected);
        // When a case expects a batch, reading the rest must have finished by then.
        EXPECT_FALSE(NSFetchedResultsControllerTestAccess::isReadingRest(*s.controller) && !expected.empty())
            << "a change needs every row";
        std::vector<std::string> rows;
        for (auto& object : s.controller->fetchedObjects())
            rows.push_back(*object->stringValue("guid"));
        // Unsaved changes included, as the controller's context has them.
        EXPECT_EQ(rows, s.column(*s.stack.context, request));
    }
}

} // namespace
