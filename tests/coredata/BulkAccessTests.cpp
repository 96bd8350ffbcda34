// Paths taken when many records are read or written at once: refetching a
// column whose records the context mostly holds already, sorting by keys
// looked up once per entity, and attributes addressed by index.
#include "CoreDataTestSupport.h"
#include "support/CoreDataTestAccess.h"
#include "Platform/CoreData/NSAttributeMask.h"
#include "Platform/CoreData/NSManagedObjectRegistry.h"
#include "Platform/Foundation/MemoryRelease.h"
#include "support/TemporaryHome.h"

#include <algorithm>
#include <map>
#include <set>
#include <random>
#include <stdexcept>

namespace {

class BulkAccessTest : public testing::Test {
protected:
    void SetUp() override { stack = openStack(home.path() + "/Store.sqlite"); }

    static std::shared_ptr<NSManagedObject> insert(NSManagedObjectContext& context, const std::string& entity,
        const std::string& guid, int priority)
    {
        auto item = context.insertNewObjectForEntityForName(entity);
        item->setValue("guid", guid);
        item->setValue("priority", priority);
        item->setValue("content", "text of " + guid);
        return item;
    }

    static NSFetchRequest byPriority(const std::string& entity)
    {
        NSFetchRequest request(entity);
        request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey("priority", false) });
        return request;
    }

    TemporaryHome home;
    TestStack stack;
};

// A context holding most of a column's records refetches it; records another
// context saved meanwhile come back whole, in their sorted places, of their
// own kind, and with the store's change count; the held ones are the same
// objects as before.
TEST_F(BulkAccessTest, RefetchReadsWholeOnlyTheRecordsTheContextDoesNotHold)
{
    std::vector<std::shared_ptr<NSManagedObject>> held;
    for (int i = 0; i < 200; ++i)
        held.push_back(insert(*stack.context, i % 2 ? "OpenItem" : "ClosedItem", "held" + std::to_string(i), i % 5));
    ASSERT_TRUE(stack.context->save());

    auto other = stack.newContext();
    insert(*other, "OpenItem", "newTop", 9)->setValue("lock", true);
    insert(*other, "ClosedItem", "newMiddle", 2);
    insert(*other, "OpenItem", "newBottom", -1);
    ASSERT_TRUE(other->save());

    auto items = stack.context->executeFetchRequest(byPriority("Item"));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 203u);
    EXPECT_EQ(items->front()->stringValue("guid"), "newTop");
    EXPECT_EQ(items->back()->stringValue("guid"), "newBottom");
    // The store's order: priority descending, the key breaking ties.
    EXPECT_TRUE(std::is_sorted(items->begin(), items->end(),
        [](auto& a, auto& b) { return NSFetchRequestSortsBefore(*a, *b, byPriority("Item").sortDescriptors()); }));

    for (auto& object : *items) {
        const std::string guid = *object->stringValue("guid");
        EXPECT_EQ(object->stringValue("content"), "text of " + guid);
        EXPECT_EQ(object->managedObjectContext(), stack.context.get());
        if (guid.rfind("held", 0) == 0) {
            const int i = std::stoi(guid.substr(4));
            EXPECT_EQ(object, held[size_t(i)]) << guid;
        } else {
            EXPECT_EQ(NSManagedObjectTestAccess::storeVersion(*object), 1) << guid;
        }
    }
    auto top = items->front();
    EXPECT_TRUE(top->isEntity("OpenItem"));
    EXPECT_EQ(top->boolValue("lock"), true);
    EXPECT_TRUE(std::find_if(items->begin(), items->end(), [](auto& o) { return o->stringValue("guid") == "newMiddle"; })
                    ->get()
                    ->isEntity("ClosedItem"));

    // A limit applies to the refetch as to any fetch; new records are then
    // known too, so asking again gives the same objects.
    NSFetchRequest limited = byPriority("Item");
    limited.setFetchLimit(2);
    auto firstTwo = stack.context->executeFetchRequest(limited);
    ASSERT_TRUE(firstTwo);
    ASSERT_EQ(firstTwo->size(), 2u);
    EXPECT_EQ(firstTwo->front(), top);
}

// A pass over many records leaves the context an entry for each, which holds
// the memory of the gone object until forgotten; letting go of unused memory
// forgets them and keeps the records whose objects are still held, as the
// same objects.
TEST_F(BulkAccessTest, ReleasingUnusedMemoryForgetsTheRecordsWhoseObjectsAreGone)
{
    for (int i = 0; i < 3000; ++i)
        insert(*stack.context, "OpenItem", "item" + std::to_string(i), i % 7);
    ASSERT_TRUE(stack.context->save());
    auto reader = stack.newContext();
    std::vector<std::shared_ptr<NSManagedObject>> kept;
    {
        auto items = reader->executeFetchRequest(byPriority("Item"));
        ASSERT_TRUE(items);
        ASSERT_EQ(items->size(), 3000u);
        kept = { items->front(), (*items)[1500], items->back() };
    }
    EXPECT_EQ(NSManagedObjectContextTestAccess::registeredRecordCount(*reader), 3000u);

    MemoryRelease::releaseUnused();
    EXPECT_EQ(NSManagedObjectContextTestAccess::registeredRecordCount(*reader), kept.size());
    for (auto& object : kept)
        EXPECT_EQ(reader->existingObjectWithID(object->objectID()), object);
    auto again = reader->executeFetchRequest(byPriority("Item"));
    ASSERT_TRUE(again);
    ASSERT_EQ(again->size(), 3000u);
    EXPECT_EQ(again->front(), kept.front());
    EXPECT_EQ((*again)[1500], kept[1]);
    EXPECT_EQ(again->back(), kept.back());
}

// Sorting by keys looked up once for the request's entity puts records in
// the order a lookup by name gives, for sub-entities too; a key only a
// sub-entity has is found by name, and a key a record lacks is refused as
// the lookup by name refuses it.
TEST_F(BulkAccessTest, SortWithKeysLookedUpOnceMatchesTheLookupByName)
{
    std::vector<std::shared_ptr<NSManagedObject>> objects;
    const struct {
        const char* entity;
        const char* guid;
        std::optional<int> priority;
        std::optional<double> score;
    } rows[] = {
        { "OpenItem", "b", 1, 2.5 },
        { "ClosedItem", "a", 1, std::nullopt },
        { "OpenItem", "c", std::nullopt, 1.0 },
        { "ClosedItem", "d", 3, 2.5 },
        { "OpenItem", "e", 1, 2.5 },
    };
    for (auto& row : rows) {
        auto object = stack.context->insertNewObjectForEntityForName(row.entity);
        object->setValue("guid", row.guid);
        object->setValue("priority", row.priority);
        object->setValue("score", row.score);
        objects.push_back(object);
    }
    auto model = stack.coordinator->managedObjectModel();
    const std::vector<std::vector<NSSortDescriptor>> orders {
        { NSSortDescriptor::sortDescriptorWithKey("priority", false), NSSortDescriptor::sortDescriptorWithKey("score", true) },
        { NSSortDescriptor::sortDescriptorWithKey("guid", false) },
        { NSSortDescriptor::sortDescriptorWithKey("score", false), NSSortDescriptor::sortDescriptorWithKey("guid", true) },
    };
    for (auto& sort : orders) {
        NSFetchRequestOrder order(sort, model->entityNamed("Item"));
        for (auto& a : objects)
            for (auto& b : objects)
                EXPECT_EQ(order(*a, *b), NSFetchRequestSortsBefore(*a, *b, sort))
                    << *a->stringValue("guid") << " " << *b->stringValue("guid");
    }

    std::vector<NSSortDescriptor> byLock { NSSortDescriptor::sortDescriptorWithKey("lock", true) };
    NSFetchRequestOrder lock(byLock, model->entityNamed("Item"));
    objects[0]->setValue("lock", true);
    EXPECT_TRUE(lock(*objects[2], *objects[0]));
    EXPECT_FALSE(lock(*objects[0], *objects[2]));
    EXPECT_THROW(lock(*objects[0], *objects[1]), std::invalid_argument);
}

// Attributes found by name through each entity's own table: inherited
// attributes keep their place in sub-entities, a name the entity lacks (or
// a part of one) is -1 and throws when read or written, and the entities of
// a model built later resolve their own places.
TEST_F(BulkAccessTest, AttributeNamesResolvePerEntity)
{
    auto model = stack.coordinator->managedObjectModel();
    const NSEntityDescription& item = *model->entityNamed("Item");
    const NSEntityDescription& open = *model->entityNamed("OpenItem");
    auto older = makeTestModel(true);
    const NSEntityDescription& olderOpen = *older->entityNamed("OpenItem");
    for (const NSEntityDescription* entity : { &item, &open, model->entityNamed("Blob"), &olderOpen }) {
        SCOPED_TRACE(entity->name());
        const auto& properties = entity->properties();
        for (size_t i = 0; i < properties.size(); ++i)
            EXPECT_EQ(entity->indexOfAttribute(properties[i].name), int(i)) << properties[i].name;
        for (const char* missing : { "", "prio", "priorityx", "Priority", "nothing" })
            EXPECT_EQ(entity->indexOfAttribute(missing), -1) << missing;
    }
    EXPECT_EQ(item.indexOfAttribute("lock"), -1);
    EXPECT_EQ(open.indexOfAttribute("priority"), item.indexOfAttribute("priority"));
    // An older model puts fewer attributes before the sub-entity's own.
    EXPECT_NE(olderOpen.indexOfAttribute("lock"), open.indexOfAttribute("lock"));

    auto saved = insert(*stack.context, "OpenItem", "x", 1);
    ASSERT_TRUE(stack.context->save());
    saved->setValueForKey("priority", 7);
    EXPECT_EQ(saved->primitiveValueForKey("priority").integer(), 7);
    EXPECT_TRUE(saved->isUpdated());
    EXPECT_EQ(NSManagedObjectTestAccess::changedKeys(*saved), std::vector<std::string> { "priority" });
    EXPECT_THROW(saved->setValueForKey("priority", "seven"), std::invalid_argument);
    EXPECT_THROW(saved->setValueForKey("prio", 1), std::invalid_argument);
    EXPECT_THROW(saved->primitiveValueForKey("priorityx"), std::invalid_argument);
    ASSERT_TRUE(stack.context->save());
    EXPECT_EQ(stack.newContext()->executeFetchRequest(NSFetchRequest("OpenItem"))->front()->intValue("priority"), 7);
}

} // namespace

// The registry of live objects against a plain map, through thousands of
// adds, replacements, removals (which move later records back over the gap)
// and sweeps of records whose objects are gone, with keys of two tables and
// two stores that share primary keys.
// Many keys, and few in a small table where runs of records wrap around its end.
class ObjectRegistry : public testing::TestWithParam<int> { };

TEST_P(ObjectRegistry, AgreesWithAPlainMapThroughAddsRemovalsAndSweeps)
{
    const int keys = GetParam();
    NSManagedObjectModel model;
    model.addEntity("Item", { { "guid", NSAttributeType::String } });
    model.addEntity("OpenItem", {}, "Item");
    model.addEntity("List", { { "name", NSAttributeType::String } });
    const NSEntityDescription* item = model.entityNamed("Item");
    const NSEntityDescription* openItem = model.entityNamed("OpenItem");
    const NSEntityDescription* list = model.entityNamed("List");
    int stores[2];

    NSManagedObjectRegistry registry;
    std::map<std::tuple<const NSEntityDescription*, std::int64_t, const void*>, std::shared_ptr<NSManagedObject>> held;
    std::vector<std::shared_ptr<NSManagedObject>> alive;
    auto key = [](const NSManagedObjectID& id) {
        return std::tuple { &id.entity()->rootEntity(), id.primaryKey(), id.persistentStore() };
    };
    std::mt19937 random(7);
    auto someID = [&] {
        const NSEntityDescription* entities[] = { item, openItem, list };
        return NSManagedObjectID(entities[random() % 3], std::int64_t(random() % unsigned(keys)), &stores[random() % 2]);
    };
    auto check = [&](const NSManagedObjectID& id) {
        auto found = held.find(key(id));
        auto expected = found == held.end() ? nullptr : found->second;
        return registry.lock(id) == expected;
    };
    for (int step = 0; step < 40000; ++step) {
        // Now and then half of the objects go, and with them their records.
        if (step % 4000 == 3999) {
            alive.erase(alive.begin(), alive.begin() + long(alive.size() / 2));
            std::set<NSManagedObject*> kept;
            for (auto& object : alive)
                kept.insert(object.get());
            std::erase_if(held, [&](auto& entry) { return !kept.count(entry.second.get()); });
            registry.eraseExpired();
            ASSERT_EQ(registry.size(), held.size());
        }
        const NSManagedObjectID id = someID();
        switch (random() % 8) {
        case 0:
        case 1:
        case 2: {
            // An ID of a sub-entity names the same record as its root's.
            auto object = std::make_shared<NSManagedObject>(*id.entity(), nullptr, id);
            registry.set(id, object);
            held[key(id)] = object;
            if (random() % 2)
                alive.push_back(object);
            break;
        }
        case 3:
            registry.erase(id);
            held.erase(key(id));
            break;
        default:
            ASSERT_TRUE(check(id)) << "step " << step;
        }
    }
    // Every record held is found, and the count agrees once the gone are swept.
    alive.clear();
    for (auto& [k, object] : held)
        alive.push_back(object);
    registry.eraseExpired();
    EXPECT_EQ(registry.size(), held.size());
    size_t visited = 0;
    registry.forEach([&](const NSManagedObjectID& id, const std::weak_ptr<NSManagedObject>& object) {
        ++visited;
        EXPECT_EQ(object.lock(), held[key(id)]);
    });
    EXPECT_EQ(visited, held.size());
}
INSTANTIATE_TEST_SUITE_P(KeySpaces, ObjectRegistry, testing::Values(3000, 20, 8));

// A record's flags, kept inline up to 64 attributes and beyond that in a
// vector, read and write the same as a plain vector of flags at every size
// around the boundary.
TEST(AttributeMask, AgreesWithAPlainVectorAroundTheInlineBoundary)
{
    std::mt19937 random(11);
    for (std::size_t count : { 0, 1, 63, 64, 65, 130 }) {
        for (bool initial : { false, true }) {
            NSAttributeMask mask(count, initial);
            std::vector<bool> plain(count, initial);
            for (int step = 0; step < 400 && count > 0; ++step) {
                const std::size_t i = random() % count;
                const bool value = random() % 2;
                mask.set(i, value);
                plain[i] = value;
            }
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(mask[i], plain[i]) << "count " << count << ", flag " << i;
        }
    }
}
