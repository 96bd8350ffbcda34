/*
 * Tests the managed object context against a SQLite store created in a temporary home for each
 * test. The tests cover object identity within and across contexts, fetches that include unsaved
 * changes, model checks on values, save and change notifications, merging another context's save,
 * conflicts on save, objects that outlive their context, copying values between records, and
 * rollback. Most tests insert through the fixture, save, then act through a second context or the
 * notification center. They then assert what the first context and the raw store file hold, and
 * remove any observer they registered before they end.
 */
#include "CoreDataTestSupport.h"
#include "Platform/CoreData/NSAttributeKeyList.h"
#include "support/CoreDataTestAccess.h"
#include "support/TemporaryHome.h"

namespace {

class ContextTest : public testing::Test {
protected:
    void SetUp() override { stack = openStack(home.path() + "/Store.sqlite"); }

    // Creates an unsaved record in the given context, an OpenItem unless another entity is named,
    // and sets its guid and priority so fetches can sort and filter on them.
    std::shared_ptr<NSManagedObject> insert(NSManagedObjectContext& context, const std::string& guid, int priority,
        const std::string& entity = "OpenItem")
    {
        auto item = context.insertNewObjectForEntityForName(entity);
        item->setValue("guid", guid);
        item->setValue("priority", priority);
        return item;
    }

    // Maps objects to their guids in the order given, with "?" for an unset guid, so failures
    // print readable lists.
    static std::vector<std::string> guids(const NSManagedObjectArray& objects)
    {
        std::vector<std::string> result;
        for (auto& object : objects)
            result.push_back(object->stringValue("guid").value_or("?"));
        return result;
    }

    // Declared before stack, so it is destroyed after it: the coordinator and context are gone
    // before the temporary directory is.
    TemporaryHome home;
    TestStack stack;
};

TEST_F(ContextTest, OneLiveObjectPerRecordPerContextAndEqualIdsAcrossContexts)
{
    auto item = insert(*stack.context, "a", 0);
    ASSERT_TRUE(stack.context->save());
    // The fetch names the root entity Item and still returns the OpenItem, and as the same object
    // the context already holds.
    auto again = stack.context->executeFetchRequest(NSFetchRequest("Item"));
    ASSERT_EQ(again->size(), 1u);
    EXPECT_EQ(again->front(), item);

    auto other = stack.newContext();
    // A second context on the same coordinator builds its own object for the record, with an equal
    // object ID.
    auto there = other->executeFetchRequest(NSFetchRequest("OpenItem"))->front();
    EXPECT_NE(there, item);
    EXPECT_EQ(there->objectID(), item->objectID());
    EXPECT_EQ(other->existingObjectWithID(item->objectID()), there);
    EXPECT_EQ(there->managedObjectContext(), other.get());

    // Another coordinator on the same file names records apart.
    auto elsewhere = openStack(home.path() + "/Store.sqlite");
    // A second coordinator on the same file gives the same record an ID that does not compare
    // equal.
    auto far = elsewhere.context->executeFetchRequest(NSFetchRequest("Item"))->front();
    EXPECT_FALSE(far->objectID() == item->objectID());
}

TEST_F(ContextTest, FetchesSeeUnsavedChangesInOrderAndWithinTheLimit)
{
    insert(*stack.context, "low", 0);
    auto middle = insert(*stack.context, "middle", 1);
    auto doomed = insert(*stack.context, "doomed", 2);
    ASSERT_TRUE(stack.context->save());

    insert(*stack.context, "new", 1);
    insert(*stack.context, "closed", 2, "ClosedItem");
    middle->setValue("priority", 3);
    stack.context->deleteObject(doomed);

    NSFetchRequest request("OpenItem");
    request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey("priority", false) });
    // Descending priority gives middle (3), new (1), low (0). doomed is left out as deleted and
    // closed as a ClosedItem rather than an OpenItem.
    EXPECT_EQ(guids(*stack.context->executeFetchRequest(request)), (std::vector<std::string> { "middle", "new", "low" }));
    request.setPredicate(NSPredicate::predicateWithFormat("priority >= 1"));
    request.setFetchLimit(1);
    EXPECT_EQ(guids(*stack.context->executeFetchRequest(request)), (std::vector<std::string> { "middle" }));
    // Item counts its sub-entities: low, middle, new and closed make 4, while the store still
    // holds low, middle and doomed.
    EXPECT_EQ(stack.context->countForFetchRequest(NSFetchRequest("Item")), 4u);
    // Nothing of it is in the store yet.
    EXPECT_EQ(stack.newContext()->countForFetchRequest(NSFetchRequest("Item")), 3u);
}

TEST_F(ContextTest, ValuesAreCheckedAgainstTheModel)
{
    auto item = insert(*stack.context, "a", 0);
    // Each of these is refused: a string for an integer, a number for a string, an attribute or
    // entity the model lacks.
    EXPECT_THROW(item->setValue("priority", "high"), std::invalid_argument);
    EXPECT_THROW(item->setValue("guid", 5), std::invalid_argument);
    EXPECT_THROW(item->setValue("colour", "red"), std::invalid_argument);
    EXPECT_THROW(item->valueForKey("colour"), std::invalid_argument);
    EXPECT_THROW(stack.context->insertNewObjectForEntityForName("Nothing"), std::invalid_argument);
    // Values are coerced to the attribute's type: 2 becomes true, and 2.9 truncates to 2.
    item->setValue("done", 2);
    EXPECT_EQ(item->valueForKey("done"), NSAttributeValue(true));
    item->setValue("priority", 2.9);
    EXPECT_EQ(item->intValue("priority"), 2);
    // ratio is a Float, so 0.1 comes back as the float nearest 0.1 widened to double, not the
    // double 0.1.
    item->setValue("ratio", 0.1);
    EXPECT_EQ(item->doubleValue("ratio"), static_cast<double>(0.1f));
    EXPECT_TRUE(item->isKindOfEntity("Item"));
    // The record is an OpenItem: it is a kind of Item but not an Item itself.
    EXPECT_FALSE(item->isEntity("Item"));
}

TEST_F(ContextTest, DidSaveNotificationCarriesTheSavedRecords)
{
    auto kept = insert(*stack.context, "kept", 0);
    auto doomed = insert(*stack.context, "doomed", 0);
    ASSERT_TRUE(stack.context->save());

    std::vector<std::vector<std::string>> seen;
    NSNotificationCenter::defaultCenter().addObserver(this, NSManagedObjectContextDidSaveNotification,
        stack.context.get(), [&](const NSNotification& note) {
            EXPECT_EQ(note.object.get(), stack.context.get());
            // Each notification adds three lists, inserted, updated and deleted in that order, so
            // seen ends with one entry per key.
            for (const char* key : { NSInsertedObjectsKey, NSUpdatedObjectsKey, NSDeletedObjectsKey })
                seen.push_back(guids(*note.value<NSManagedObjectArray>(key)));
        });
    insert(*stack.context, "new", 1);
    kept->setValue("content", "changed");
    stack.context->deleteObject(doomed);
    EXPECT_TRUE(doomed->isDeleted());
    EXPECT_TRUE(kept->isUpdated());
    ASSERT_TRUE(stack.context->save());
    NSNotificationCenter::defaultCenter().removeObserver(this);

    EXPECT_EQ(seen, (std::vector<std::vector<std::string>> { { "new" }, { "kept" }, { "doomed" } }));
    // After the save, the change flags are cleared and the deleted record is detached from the
    // context.
    EXPECT_FALSE(kept->isUpdated());
    EXPECT_FALSE(doomed->isDeleted());
    EXPECT_EQ(doomed->managedObjectContext(), nullptr);
    EXPECT_FALSE(stack.context->hasChanges());
    // A save with nothing to save announces nothing.
    ASSERT_TRUE(stack.context->save());
    // Still three entries: no second notification was posted.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ContextTest, MergeBringsAnotherContextsSaveIntoThisOne)
{
    auto changed = insert(*stack.context, "changed", 0);
    auto doomed = insert(*stack.context, "doomed", 0);
    ASSERT_TRUE(stack.context->save());
    auto worker = stack.newContext();
    // The worker's objects for the same records; its save is what the observer below merges.
    auto theirs = worker->existingObjectWithID(changed->objectID());
    auto theirDoomed = worker->existingObjectWithID(doomed->objectID());

    // An unsaved local edit of another attribute survives the merge.
    changed->setValue("content", "local");
    NSNotificationCenter::defaultCenter().addObserver(this, NSManagedObjectContextDidSaveNotification, worker.get(),
        [&](const NSNotification& note) { stack.context->mergeChangesFromContextDidSaveNotification(note); });
    theirs->setValue("priority", 2);
    insert(*worker, "born", 1);
    worker->deleteObject(theirDoomed);
    ASSERT_TRUE(worker->save());
    NSNotificationCenter::defaultCenter().removeObserver(this);

    // The merge takes the worker's priority while the local content edit, another attribute,
    // stays.
    EXPECT_EQ(changed->intValue("priority"), 2);
    EXPECT_EQ(changed->stringValue("content"), "local");
    // The record deleted in the worker is detached here too.
    EXPECT_EQ(doomed->managedObjectContext(), nullptr);
    NSFetchRequest request("Item");
    request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey("guid", true) });
    // Sorted by guid: born came in through the merge and doomed is gone.
    EXPECT_EQ(guids(*stack.context->executeFetchRequest(request)), (std::vector<std::string> { "born", "changed" }));
    // The merged version lets this context save its own edit on top.
    ASSERT_TRUE(stack.context->save());
    // The row was saved three times, at insert, by the worker and now here, so its version column
    // reads 3.
    EXPECT_EQ(rawQuery(home.path() + "/Store.sqlite", "SELECT ZPRIORITY, ZCONTENT, Z_OPT FROM ZITEM WHERE ZGUID = 'changed'")[0],
        (std::vector<std::string> { "2", "local", "3" }));
}

TEST_F(ContextTest, SavingOverAnUnmergedChangeFailsInsteadOfLosingIt)
{
    auto mine = insert(*stack.context, "a", 0);
    ASSERT_TRUE(stack.context->save());
    auto other = stack.newContext();
    auto theirs = other->existingObjectWithID(mine->objectID());
    theirs->setValue("content", "theirs");
    ASSERT_TRUE(other->save());

    mine->setValue("content", "mine");
    NSError error;
    // The other context saved a newer version of the row, which this context never merged, so the
    // save is refused with a merge error.
    EXPECT_FALSE(stack.context->save(&error));
    EXPECT_EQ(error.code, NSManagedObjectMergeError);
    // The store keeps the other context's value; nothing of the failed save was written.
    EXPECT_EQ(rawQuery(home.path() + "/Store.sqlite", "SELECT ZCONTENT FROM ZITEM")[0][0], "theirs");
}

TEST_F(ContextTest, ChangesAreAnnouncedOnceAtTheEndOfTheTurn)
{
    std::vector<std::vector<std::string>> batches;
    NSNotificationCenter::defaultCenter().addObserver(this, NSManagedObjectContextObjectsDidChangeNotification,
        stack.context.get(), [&](const NSNotification& note) {
            for (const char* key : { NSInsertedObjectsKey, NSUpdatedObjectsKey, NSDeletedObjectsKey })
                batches.push_back(guids(*note.value<NSManagedObjectArray>(key)));
        });
    auto a = insert(*stack.context, "a", 0);
    a->setValue("content", "x");
    auto gone = insert(*stack.context, "gone", 0);
    stack.context->deleteObject(gone);
    // Inserts, edits and deletes are gathered; nothing is posted before the run loop turns.
    EXPECT_TRUE(batches.empty());
    NSRunLoop::mainRunLoop().drain();
    // The insert of a record deleted before it was announced is never
    // announced; its delete is, for a fetch may have returned it meanwhile.
    EXPECT_EQ(batches, (std::vector<std::vector<std::string>> { { "a" }, {}, { "gone" } }));

    a->setValue("priority", 1);
    // processPendingChanges posts at once, and the drain that follows finds nothing left to post:
    // six lists, not nine.
    stack.context->processPendingChanges();
    NSRunLoop::mainRunLoop().drain();
    EXPECT_EQ(batches.size(), 6u);
    EXPECT_EQ(batches[3], std::vector<std::string> {});
    EXPECT_EQ(batches[4], std::vector<std::string> { "a" }); // an edit after its insert was announced
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(ContextTest, ObjectsOutliveTheirContextSafely)
{
    auto scratch = stack.newContext();
    auto blob = scratch->insertNewObjectForEntityForName("Blob");
    blob->setValue("guid", "b");
    blob->setValue("data", NSData { 9 });
    ASSERT_TRUE(scratch->save());
    auto reader = stack.newContext();
    // The fetch does not read the data value; only guid is in hand when the contexts go.
    auto fetched = reader->executeFetchRequest(NSFetchRequest("Blob"))->at(0);
    auto pending = reader->insertNewObjectForEntityForName("Blob");
    // Dropping the last references to both contexts detaches every object they held, fetched,
    // saved or still pending insert.
    reader.reset();
    scratch.reset();
    EXPECT_EQ(fetched->managedObjectContext(), nullptr);
    EXPECT_EQ(blob->managedObjectContext(), nullptr);
    EXPECT_EQ(pending->managedObjectContext(), nullptr);
    EXPECT_EQ(fetched->stringValue("guid"), "b");
    // The unread bytes cannot be fetched any more; they read as unset.
    EXPECT_EQ(fetched->dataValue("data"), std::nullopt);
    // A detached object still takes and returns new values of its own.
    fetched->setValue("guid", "changed");
    EXPECT_EQ(fetched->stringValue("guid"), "changed");
    // Turning the run loop after the contexts are gone must not reach them.
    NSRunLoop::mainRunLoop().drain();
}

// A copy into a record just inserted is part of its insert; into one whose
// insert was announced, an update of it; into a saved one, changes a
// rollback undoes. Each copy holds the source's values, boxed to its own.
TEST_F(ContextTest, ACopyBetweenRecordsIsAnnouncedAsTheTargetsStateAsks)
{
    auto source = insert(*stack.context, "source", 2);
    source->setValue("content", "words");
    source->setValue("time", NSDate(1000.5));
    source->setValue("done", true);
    auto saved = insert(*stack.context, "saved", 0, "ClosedItem");
    ASSERT_TRUE(stack.context->save());
    // The attributes copied from source into each target, in this order.
    const NSAttributeKeyList keys { "content", "priority", "time", "done" };

    std::vector<std::vector<std::string>> seen;
    NSNotificationCenter::defaultCenter().addObserver(this, NSManagedObjectContextObjectsDidChangeNotification,
        stack.context.get(), [&](const NSNotification& note) {
            for (const char* key : { NSInsertedObjectsKey, NSUpdatedObjectsKey })
                seen.push_back(guids(*note.value<NSManagedObjectArray>(key)));
        });
    auto announced = insert(*stack.context, "announced", 0, "ClosedItem");
    // Posts announced's insert now, so announced is no longer a fresh insert when the copy reaches
    // it.
    stack.context->processPendingChanges();
    auto fresh = insert(*stack.context, "fresh", 0, "ClosedItem");
    for (auto& target : { fresh, announced, saved })
        target->setValuesForKeysFromObject(keys, *source);
    stack.context->processPendingChanges();
    NSNotificationCenter::defaultCenter().removeObserver(this);
    // First batch: announced's insert. Second: fresh inserted, announced and saved updated; the
    // copy into fresh is folded into its insert.
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>> { { "announced" }, {}, { "fresh" }, { "announced", "saved" } }));

    for (auto& target : { fresh, announced, saved }) {
        for (const char* key : { "content", "priority", "time", "done" })
            EXPECT_EQ(target->valueForKey(key), source->valueForKey(key)) << target->stringValue("guid").value() << " " << key;
    }
    // The saved record lists every copied key as changed, in the key list's order; fresh lists
    // none.
    EXPECT_EQ(NSManagedObjectTestAccess::changedKeys(*saved),
        (std::vector<std::string> { "content", "priority", "time", "done" }));
    EXPECT_TRUE(NSManagedObjectTestAccess::changedKeys(*fresh).empty());
    stack.context->rollback();
    // Rollback returns saved to its stored state, content unset and priority 0, and detaches the
    // never-saved fresh.
    EXPECT_EQ(saved->valueForKey("content"), NSAttributeValue());
    EXPECT_EQ(saved->intValue("priority"), 0);
    EXPECT_EQ(fresh->managedObjectContext(), nullptr);
}

TEST_F(ContextTest, RollbackRestoresTheSavedState)
{
    auto kept = insert(*stack.context, "kept", 0);
    auto doomed = insert(*stack.context, "doomed", 0);
    ASSERT_TRUE(stack.context->save());
    // Saved values are what a rollback returns to, not the values before
    // the save; a second change keeps the first one's starting value.
    kept->setValue("content", "saved");
    ASSERT_TRUE(stack.context->save());
    kept->setValue("priority", 5);
    kept->setValue("content", "first");
    kept->setValue("content", "second");
    kept->setValue("priority", 7);
    // Each key appears once despite two edits, content before priority though priority changed
    // first.
    EXPECT_EQ(NSManagedObjectTestAccess::changedKeys(*kept), (std::vector<std::string> { "content", "priority" }));
    // Kept so the rollback can be checked against the value the store held before the edit.
    const auto doomedContent = doomed->stringValue("content");
    doomed->setValue("content", "edited before its deletion");
    stack.context->deleteObject(doomed);
    auto fresh = insert(*stack.context, "fresh", 0);
    stack.context->rollback();
    EXPECT_FALSE(stack.context->hasChanges());
    EXPECT_EQ(kept->intValue("priority"), 0);
    EXPECT_EQ(kept->stringValue("content"), "saved");
    EXPECT_TRUE(NSManagedObjectTestAccess::changedKeys(*kept).empty());
    EXPECT_FALSE(doomed->isDeleted());
    EXPECT_EQ(doomed->stringValue("content"), doomedContent);
    EXPECT_EQ(fresh->managedObjectContext(), nullptr);
    // kept and doomed remain; fresh is gone.
    EXPECT_EQ(stack.context->countForFetchRequest(NSFetchRequest("Item")), 2u);
}

// Another context's save merged over a local change to the same attribute:
// a rollback goes back to the merged value, which is what the store holds.
TEST_F(ContextTest, RollbackAfterAMergeOverALocalChangeRestoresTheMergedValue)
{
    // first is the saved value, theirs the other context's saved change, and mine a local unsaved
    // change to the same key; an empty NSAttributeValue is unset.
    struct Case {
        const char* key;
        NSAttributeValue first, theirs, mine;
    };
    // Covers a date, an integer, a string going to unset, unset going to a string, and a boolean
    // going to unset.
    const Case cases[] = {
        { "time", NSAttributeValue(100.0), NSAttributeValue(200.0), NSAttributeValue(300.0) },
        { "priority", NSAttributeValue(1), NSAttributeValue(2), NSAttributeValue(3) },
        { "content", NSAttributeValue(std::string("first")), NSAttributeValue(std::string("theirs")), NSAttributeValue() },
        { "content", NSAttributeValue(), NSAttributeValue(std::string("theirs")), NSAttributeValue(std::string("mine")) },
        { "done", NSAttributeValue(true), NSAttributeValue(), NSAttributeValue(false) },
    };
    auto other = stack.newContext();
    NSNotificationCenter::defaultCenter().addObserver(this, NSManagedObjectContextDidSaveNotification, other.get(),
        [&](const NSNotification& note) { stack.context->mergeChangesFromContextDidSaveNotification(note); });
    int serial = 0;
    for (const Case& c : cases) {
        // A new record per case, g0 to g4, so the cases do not share rows.
        const std::string guid = "g" + std::to_string(serial++);
        SCOPED_TRACE(guid + " " + c.key);
        auto mine = insert(*stack.context, guid, 0);
        mine->setValueForKey(c.key, c.first);
        ASSERT_TRUE(stack.context->save());
        auto theirs = other->existingObjectWithID(mine->objectID());
        theirs->setValueForKey(c.key, c.theirs);
        mine->setValueForKey(c.key, c.mine);
        // This save is merged into the local context by the observer while mine is still unsaved.
        ASSERT_TRUE(other->save());
        EXPECT_EQ(mine->valueForKey(c.key), c.mine) << "the local change stays through the merge";
        stack.context->rollback();
        // The merged value, not first, is what the rollback restores.
        EXPECT_EQ(mine->valueForKey(c.key), c.theirs);
        EXPECT_FALSE(stack.context->hasChanges());
        // A later change saves over the merged version, and a fresh
        // context reads what this one shows.
        mine->setValue("count", serial);
        ASSERT_TRUE(stack.context->save());
        EXPECT_EQ(stack.newContext()->existingObjectWithID(mine->objectID())->valueForKey(c.key), c.theirs);
    }
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

} // namespace
