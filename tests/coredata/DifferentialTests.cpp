// A randomised differential test of the store, the fetched-results
// controllers and the tables they feed, against a reference model.
//
// Two contexts on one coordinator merge each other's saves, as the main
// screen's context and a scratch context do. Ten controllers watch both
// kinds of record in both contexts, with list filters and a
// case- and diacritic-blind keyword; five tables follow the main context's
// controllers through the application's change-to-table mapping. Seeded
// random operations change records in either context; after every save and
// every batch the controllers, the tables, the store read through SQLite and
// every object shown are compared with the model, which knows nothing of the
// code under test. A failing seed prints its operations, shrunk to a short
// sequence that still fails.
//
// CI runs a fixed set of seeds; scripts/soak-store runs many more through
// ZUMI_DIFFERENTIAL_SEEDS (a count, or FIRST-LAST) and
// ZUMI_DIFFERENTIAL_STEPS.

#include "CoreDataTestSupport.h"
#include "Classes/Core/FetchedResultsTable.h"
#include "Platform/CoreData/NSAttributeKeyList.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "Platform/UIKit/UIView.h"
#include "support/TemporaryHome.h"
#include "support/TestEnvironment.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---- The model --------------------------------------------------------------------

enum Kind { Open, Closed, Blob };
// Indexed by Kind, so Open, Closed and Blob give the entity names that inserts create and
// controllers fetch; the order must stay in step with the enum.
const char* const kEntityNames[] = { "OpenItem", "ClosedItem", "Blob" };

// A record as the model keeps it. Blobs use only guid and data.
struct Record {
    Kind kind = Open;
    std::string guid;
    std::optional<std::string> content;
    std::optional<int> priority;
    std::optional<double> time;
    // The model's list is the store's "count" attribute; write, recordOf, the predicates and
    // checkStore all map it that way.
    std::optional<long> list;
    std::optional<std::string> data;
    // Defaulted equality compares every field, kind and guid included, so the store and object
    // checks catch a wrong guid or kind as well as wrong values.
    friend bool operator==(const Record&, const Record&) = default;
};

// Set operations choose among the first four attributes; AttrData is written only by the blob
// operations.
enum Attribute { AttrPriority, AttrTime, AttrContent, AttrList, AttrData, kAttributeCount };

// Copies one attribute's value, unset included, from from into record and leaves the other fields
// alone; it both applies pending updates and records them.
void assign(Record& record, Attribute attribute, const Record& from)
{
    switch (attribute) {
    case AttrPriority: record.priority = from.priority; break;
    case AttrTime: record.time = from.time; break;
    case AttrContent: record.content = from.content; break;
    case AttrList: record.list = from.list; break;
    case AttrData: record.data = from.data; break;
    default: break;
    }
}

// True when the assignment would leave record as it is, e.g. setting priority 2 on a record whose
// priority is already 2; Set then leaves the model's pending changes untouched.
bool sameValue(const Record& record, Attribute attribute, const Record& from)
{
    Record changed = record;
    assign(changed, attribute, from);
    return changed == record;
}

// Case and diacritic folding of the few letters the contents use, written
// here without the store's own folding.
std::string fold(const std::string& text)
{
    // Each pair is a two-byte sequence and the plain lowercase letter it folds to; at every
    // position the scan tries these before treating the byte as a single character.
    static const std::pair<const char*, char> marks[] = { { "\xC3\xA9", 'e' }, { "\xC3\x89", 'e' }, { "\xC3\xA7", 'c' },
        { "\xC3\x87", 'c' }, { "\xC3\xBC", 'u' }, { "\xC3\x9C", 'u' }, { "\xC3\xAF", 'i' } };
    std::string out;
    // i moves on by two after a match and by one otherwise; only ASCII capitals are lowered, and
    // every other byte is copied as it is.
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (auto& [mark, plain] : marks) {
            if (text.compare(i, 2, mark) == 0) {
                out += plain;
                i += 2;
                replaced = true;
                break;
            }
        }
        if (replaced)
            continue;
        const char c = text[i++];
        out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return out;
}

// Contents chosen so that several fold to the same keyword; the model matches them through fold,
// the store through contains[cd].
const char* const kContents[] = { "Caf\xC3\xA9 au lait", "CAFE run", "cafe", "R\xC3\xA9sum\xC3\xA9 draft", "RESUME",
    "r\xC3\xA9sum\xC3\xA9", "groceries", "\xC3\x9Cn\xC3\xAF" "code", "\xC3\x87" "a va", "" };

// What a controller shows: one kind, an optional list, an optional keyword,
// sorted by priority then time, both newest first, or by time alone.
struct ControllerSpec {
    // 0 is the main context and 1 the other; it indexes Model::pending and the harness's contexts
    // alike.
    int context;
    Kind kind;
    std::optional<long> list;
    std::optional<std::string> keyword;
    bool byTimeAscending = false;
};

// The first kTableCount entries must be the main context's controllers, since the harness gives a
// table to each i < kTableCount.
const ControllerSpec kControllers[] = {
    // The main context's, each shown in a table.
    { 0, Open, 1, std::nullopt },
    { 0, Open, 2, std::nullopt },
    { 0, Closed, 1, std::nullopt },
    { 0, Open, std::nullopt, "cafe" },
    { 0, Closed, std::nullopt, std::nullopt, true },
    // The other context's.
    { 1, Open, 1, std::nullopt },
    { 1, Closed, 1, std::nullopt },
    { 1, Open, 1, "resume" },
    { 1, Open, std::nullopt, std::nullopt },
    { 1, Closed, 2, std::nullopt, true },
};
constexpr size_t kControllerCount = std::size(kControllers);
constexpr size_t kTableCount = 5;

// A record matches when its kind is the spec's, its list equals the spec's list if one is set (an
// unset list then never matches), and its folded content contains the keyword if there is one. A
// record without content never matches a keyword. The keyword itself is not folded, so the
// keywords in kControllers are written folded already.
bool matches(const ControllerSpec& spec, const Record& record)
{
    if (record.kind != spec.kind)
        return false;
    if (spec.list && record.list != spec.list)
        return false;
    if (spec.keyword && (!record.content || fold(*record.content).find(*spec.keyword) == std::string::npos))
        return false;
    return true;
}

// Returns -1, 0 or 1. Example: unset against 0 gives -1, 2 against 0 gives 1, two unset values
// give 0.
template <class T>
int compareOptional(const std::optional<T>& a, const std::optional<T>& b)
{
    // Unset sorts before any value.
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0);
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
}

// The table's row height for a record: it follows the values, so that a
// change of them changes the height.
double rowHeightFor(const Record& record)
{
    // Example: priority 2 and content "cafe" give (22 + 12) % 31 = 3, a height of 54; no priority
    // and no content give 77 % 31 = 15, a height of 66. Heights stay within 51 to 81.
    const size_t length = record.content ? record.content->size() : 0;
    return 51 + double((record.priority.value_or(7) * 11 + long(length) * 3) % 31);
}

// One context's view: the stored records with its unsaved changes.
struct Pending {
    // Records inserted in this context and not saved, with their full values; remove drops a key
    // from here rather than marking it deleted, so these keys are never in deleted.
    std::map<long, Record> inserted;
    // For each key, each changed attribute with its new value held in that attribute's own field
    // of a Record.
    std::map<long, std::map<Attribute, Record>> updated; // the new value in a Record
    // Stored records this context has deleted and not yet saved.
    std::set<long> deleted;
    void clear()
    {
        inserted.clear();
        updated.clear();
        deleted.clear();
    }
};

// Keys are the records' primary keys: the items' table and the blobs' have
// a key space each, told apart here by an offset.
constexpr long kBlobKeys = 1L << 40;

struct Model {
    // The store's rows as the model expects them, under model keys, with blobs offset by
    // kBlobKeys.
    std::map<long, Record> stored;
    Pending pending[2];

    // Looks first at this context's pending inserts, then its pending deletes, then the stored row
    // with this context's pending updates laid over it; nullopt means the context does not see the
    // record.
    std::optional<Record> view(int context, long key) const
    {
        const Pending& mine = pending[context];
        if (auto it = mine.inserted.find(key); it != mine.inserted.end())
            return it->second;
        if (mine.deleted.count(key))
            return std::nullopt;
        auto it = stored.find(key);
        if (it == stored.end())
            return std::nullopt;
        Record record = it->second;
        if (auto changes = mine.updated.find(key); changes != mine.updated.end())
            for (auto& [attribute, value] : changes->second)
                assign(record, attribute, value);
        return record;
    }
    // Every key the context sees in one key space, sorted ascending, so a pick taken modulo their
    // number names the same record for the same model state.
    std::vector<long> keys(int context, bool blobs) const
    {
        std::vector<long> result;
        auto add = [&](long key) {
            if ((key >= kBlobKeys) == blobs && view(context, key))
                result.push_back(key);
        };
        for (auto& [key, record] : stored)
            add(key);
        for (auto& [key, record] : pending[context].inserted)
            add(key);
        std::sort(result.begin(), result.end());
        // A key is listed once even if both loops add it.
        result.erase(std::unique(result.begin(), result.end()), result.end());
        return result;
    }
    // Every item a context sees, by key.
    std::map<long, Record> items(int context) const
    {
        const Pending& mine = pending[context];
        std::map<long, Record> result;
        for (auto& [key, record] : stored) {
            // Blob keys all start at kBlobKeys and the map is ordered, so the first blob key ends
            // the items.
            if (key >= kBlobKeys)
                break;
            if (mine.deleted.count(key))
                continue;
            Record& seen = result.emplace_hint(result.end(), key, record)->second;
            if (auto changes = mine.updated.find(key); changes != mine.updated.end())
                for (auto& [attribute, value] : changes->second)
                    assign(seen, attribute, value);
        }
        // Pending inserts that are not blobs join the items; emplace does not replace a key
        // already taken from stored.
        for (auto& [key, record] : mine.inserted)
            if (key < kBlobKeys)
                result.emplace(key, record);
        return result;
    }
    // The rows the model expects a controller to show: the matching items in the fetch request's
    // order, with ties broken by ascending key.
    static std::vector<long> rows(const ControllerSpec& spec, const std::map<long, Record>& items)
    {
        std::vector<std::pair<long, const Record*>> found;
        for (auto& [key, record] : items) {
            if (matches(spec, record))
                found.emplace_back(key, &record);
        }
        std::sort(found.begin(), found.end(), [&](auto& a, auto& b) {
            int order = 0;
            if (spec.byTimeAscending) {
                // Ascending time puts unset times first.
                order = compareOptional(a.second->time, b.second->time);
            } else {
                // Negated for newest first, which also puts unset values after every value.
                // Example: priorities 2, unset and 0 sort as 2, 0, unset.
                order = -compareOptional(a.second->priority, b.second->priority);
                if (order == 0)
                    order = -compareOptional(a.second->time, b.second->time);
            }
            // Records equal on every sort key keep ascending key order.
            return order != 0 ? order < 0 : a.first < b.first;
        });
        std::vector<long> result;
        for (auto& entry : found)
            result.push_back(entry.first);
        return result;
    }
    // Writes this context's unsaved changes into stored as its save does, then clears them; the
    // other context's pending changes are touched only for deleted keys.
    void save(int context)
    {
        Pending& mine = pending[context];
        Pending& theirs = pending[1 - context];
        for (auto& [key, changes] : mine.updated) {
            // An update to a record this context deleted, or that the other context deleted and
            // saved before, is dropped.
            if (mine.deleted.count(key) || !stored.count(key))
                continue;
            for (auto& [attribute, value] : changes)
                assign(stored[key], attribute, value);
        }
        for (long key : mine.deleted) {
            stored.erase(key);
            // The other context's merge takes the record out, unsaved
            // changes and pending delete included.
            theirs.updated.erase(key);
            theirs.deleted.erase(key);
        }
        // Inserts go in last; their keys are new to stored.
        for (auto& [key, record] : mine.inserted)
            stored[key] = record;
        mine.clear();
    }
};

// ---- Operations -------------------------------------------------------------------

enum class OpKind {
    Insert, Set, Move, Delete, Rollback, Save, Drain, Refetch, Refresh, Scroll, BulkInsert, BulkDelete,
    WriteBlob, ReadBlob
};
const char* const kOpNames[] = { "insert", "set", "move", "delete", "rollback", "save", "drain", "refetch", "refresh",
    "scroll", "bulk-insert", "bulk-delete", "write-blob", "read-blob" };

// Everything an operation needs is in it, so that any subset of a sequence
// replays: a record is picked by a number, modulo the records there are.
struct Op {
    // The default kind is Drain, so a default Op only runs the loop.
    OpKind kind = OpKind::Drain;
    int context = 0;
    // A raw number reduced modulo the candidates only when applied, so the operation still names
    // some record after earlier ones are shrunk away.
    std::uint32_t pick = 0;
    Attribute attribute = AttrPriority;
    Record values; // an insert's values, a set's new value, a blob's bytes
    int count = 0; // bulk size
    size_t target = 0; // controller or table
    double amount = 0; // scroll share, clock advance

    // One line per operation for a failure report, naming context 0 A and 1 B, with only the
    // fields its kind uses.
    std::string describe() const
    {
        std::ostringstream out;
        out << kOpNames[int(kind)] << " ctx=" << (context ? "B" : "A");
        auto optional = [&](const char* name, const auto& value) {
            out << " " << name << "=";
            if (value)
                out << *value;
            else
                out << "nil";
        };
        switch (kind) {
        case OpKind::Insert:
        case OpKind::BulkInsert:
            out << " kind=" << kEntityNames[values.kind];
            optional("list", values.list);
            optional("priority", values.priority);
            optional("time", values.time);
            optional("content", values.content);
            if (kind == OpKind::BulkInsert)
                out << " count=" << count;
            break;
        case OpKind::Set:
            // The attribute prints as its enum number, 0 for priority through 3 for list.
            out << " pick=" << pick << " attribute=" << int(attribute);
            optional("list", values.list);
            optional("priority", values.priority);
            optional("time", values.time);
            optional("content", values.content);
            break;
        case OpKind::Move:
        case OpKind::Delete:
        case OpKind::ReadBlob:
            out << " pick=" << pick;
            break;
        case OpKind::BulkDelete:
            out << " pick=" << pick << " count=" << count;
            break;
        case OpKind::WriteBlob:
            out << " pick=" << pick << " bytes=" << (values.data ? values.data->size() : 0);
            break;
        case OpKind::Refetch:
        case OpKind::Refresh:
            out << " controller=" << target;
            break;
        case OpKind::Scroll:
            out << " table=" << target << " share=" << amount;
            break;
        case OpKind::Drain:
            out << " advance=" << amount;
            break;
        default:
            break;
        }
        return out.str();
    }
};

// Every draw comes from one mt19937 seeded once and in a fixed order, so a seed always gives the
// same sequence.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : _random(seed) { }

    std::vector<Op> operations(int steps)
    {
        std::vector<Op> ops;
        for (int i = 0; i < steps; ++i)
            ops.push_back(next());
        return ops;
    }

private:
    // n must be positive; the result lies in 0 to n - 1.
    int pick(int n) { return int(_random() % std::uint32_t(n)); }
    // Example: chance(70) is true when pick(100) gives 0 to 69.
    bool chance(int percent) { return pick(100) < percent; }

    // Random item values: list 1 to 3 (unset 5% of the time), priority 0 to 2, time a multiple of
    // 10 from 0 to 50, content one of kContents (each unset 10%). The small ranges make ties,
    // shared lists and keyword matches common.
    Record values(Kind kind)
    {
        Record record;
        record.kind = kind;
        record.list = chance(5) ? std::nullopt : std::optional<long>(1 + pick(3));
        record.priority = chance(10) ? std::nullopt : std::optional<int>(pick(3));
        record.time = chance(10) ? std::nullopt : std::optional<double>(pick(6) * 10.0);
        record.content = chance(10) ? std::nullopt : std::optional<std::string>(kContents[pick(int(std::size(kContents)))]);
        return record;
    }

    Op next()
    {
        Op op;
        // 70% of operations act on the main context.
        op.context = chance(70) ? 0 : 1;
        // Drawn for every operation, even kinds that ignore it, so each step takes its draws in
        // the same order.
        op.pick = std::uint32_t(_random());
        // Shares of the roll out of 1000: insert 20%, set 22%, move 7%, delete 7%, rollback 3%,
        // save 13%, drain 11%, refetch 2%, refresh 1.5%, scroll 5.5%, bulk insert 1.5%, bulk
        // delete 1%, blob write 3%, blob read 2.5%.
        const int roll = pick(1000);
        // Mostly record changes, then the events that announce them, and
        // now and then hundreds of records at once.
        if (roll < 200) {
            op.kind = OpKind::Insert;
            op.values = values(chance(60) ? Open : Closed);
        } else if (roll < 420) {
            op.kind = OpKind::Set;
            // Priority, time, content or list only.
            op.attribute = Attribute(pick(4));
            // The kind of these values plays no part; a set uses only the picked attribute's
            // field.
            op.values = values(Open);
        } else if (roll < 490) {
            op.kind = OpKind::Move;
        } else if (roll < 560) {
            op.kind = OpKind::Delete;
        } else if (roll < 590) {
            op.kind = OpKind::Rollback;
        } else if (roll < 720) {
            op.kind = OpKind::Save;
        } else if (roll < 830) {
            op.kind = OpKind::Drain;
            // 30% of drains advance the clock by 0.4 only; the rest run the loop until nothing is
            // pending.
            op.amount = chance(30) ? 0.4 : 0;
        } else if (roll < 850) {
            op.kind = OpKind::Refetch;
            op.target = size_t(pick(int(kControllerCount)));
        } else if (roll < 865) {
            op.kind = OpKind::Refresh;
            op.target = size_t(pick(int(kTableCount)));
        } else if (roll < 920) {
            op.kind = OpKind::Scroll;
            op.target = size_t(pick(int(kTableCount)));
            // A fifth of scrolls go to the very bottom, the rest to a share from 0 to 1 in steps
            // of 0.01.
            op.amount = chance(20) ? 1.0 : pick(101) / 100.0;
        } else if (roll < 935) {
            op.kind = OpKind::BulkInsert;
            op.values = values(chance(70) ? Open : Closed);
            // 200 to 899 records at once; a bulk delete takes 100 to 899.
            op.count = 200 + pick(700);
        } else if (roll < 945) {
            op.kind = OpKind::BulkDelete;
            op.count = 100 + pick(800);
        } else if (roll < 975) {
            op.kind = OpKind::WriteBlob;
            // 20% of writes are empty, 30% of the rest are 70000 to 99999 bytes, the others 1 to
            // 3000 bytes, each byte a random draw.
            const int size = chance(20) ? 0 : (chance(30) ? 70000 + pick(30000) : 1 + pick(3000));
            std::string bytes(size_t(size), '\0');
            for (auto& byte : bytes)
                byte = char(_random());
            op.values.kind = Blob;
            // 10% of writes clear the data instead.
            op.values.data = chance(10) ? std::nullopt : std::optional<std::string>(bytes);
        } else {
            op.kind = OpKind::ReadBlob;
        }
        return op;
    }

    std::mt19937 _random;
};

// ---- The system under test --------------------------------------------------------

// A table fed by one controller as the application's screens feed theirs.
class TableFeed : public UITableViewDataSource, public UITableViewDelegate, public NSFetchedResultsControllerDelegate {
public:
    std::shared_ptr<NSFetchedResultsController> controller;
    std::shared_ptr<UITableView> table;
    std::function<double(const NSManagedObject&)> heightOf;

    // One section only: every fetched object is a row of section 0.
    long tableViewNumberOfRowsInSection(UITableView*, long) override
    {
        return long(controller->fetchedObjects().size());
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* tableView, NSIndexPath ip) override
    {
        // Reuses a cell the table has under "Row", otherwise creates one under that identifier.
        auto cell = tableView->dequeueReusableCellWithIdentifier("Row");
        if (!cell)
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "Row");
        configure(*cell, ip);
        return cell;
    }
    double tableViewHeightForRowAtIndexPath(UITableView*, NSIndexPath ip) override
    {
        // Heights come from the object's current values through heightOf, so a change of values
        // must move the rows below it.
        return heightOf(*controller->objectAtIndexPath(ip));
    }
    void configure(UITableViewCell& cell, NSIndexPath ip)
    {
        // The tag carries the record's primary key, which checkTable compares with the
        // controller's object for that row.
        cell.setTag(long(controller->objectAtIndexPath(ip)->objectID().primaryKey()));
    }

    // Paired with endUpdates in controllerDidChangeContent, so each batch's row changes reach the
    // table as one update.
    void controllerWillChangeContent(NSFetchedResultsController&) override { table->beginUpdates(); }
    void controllerDidChangeObject(NSFetchedResultsController&, const std::shared_ptr<NSManagedObject>&,
        std::optional<NSIndexPath> indexPath, NSFetchedResultsChangeType type,
        std::optional<NSIndexPath> newIndexPath) override
    {
        // The application's mapping from a controller change to table row operations; the callback
        // reconfigures an updated row's cell in place.
        FetchedResultsTable::applyObjectChange(*table, type, indexPath, newIndexPath,
            [this](UITableViewCell& cell, NSIndexPath at) { configure(cell, at); });
    }
    void controllerDidChangeSection(NSFetchedResultsController&, std::size_t section, NSFetchedResultsChangeType type) override
    {
        FetchedResultsTable::applySectionChange(*table, section, type);
    }
    void controllerDidChangeContent(NSFetchedResultsController&) override { table->endUpdates(); }
};

// Sits in front of a controller's delegate: checks that each batch's changes
// turn the rows before it into the rows after it, forwards every call, and
// has the harness check the controller and its table after the batch.
class StreamCheck : public NSFetchedResultsControllerDelegate {
public:
    // Weak, so the check does not keep the feed alive; the harness owns the feeds in _feeds.
    std::weak_ptr<NSFetchedResultsControllerDelegate> forward;
    // The controller's keys as of the last verified batch; refetch resets them.
    std::vector<long> rows;
    std::function<void(const std::string&)> fail;
    // Set only for the table controllers, and run after verify.
    std::function<void()> afterBatch;

    // Primary keys, without the blob offset; the controllers fetch items only.
    static std::vector<long> keysOf(const NSFetchedResultsController& controller)
    {
        std::vector<long> keys;
        for (auto& object : controller.fetchedObjects())
            keys.push_back(long(object->objectID().primaryKey()));
        return keys;
    }

    void controllerWillChangeContent(NSFetchedResultsController& controller) override
    {
        // A new batch starts with no changes recorded.
        _changes.clear();
        if (auto next = forward.lock())
            next->controllerWillChangeContent(controller);
    }
    void controllerDidChangeObject(NSFetchedResultsController& controller, const std::shared_ptr<NSManagedObject>& object,
        std::optional<NSIndexPath> indexPath, NSFetchedResultsChangeType type,
        std::optional<NSIndexPath> newIndexPath) override
    {
        // A missing path is recorded as row -1, which verify rejects wherever a path is needed.
        _changes.push_back({ type, long(object->objectID().primaryKey()), indexPath ? indexPath->row : -1,
            newIndexPath ? newIndexPath->row : -1 });
        if (auto next = forward.lock())
            next->controllerDidChangeObject(controller, object, indexPath, type, newIndexPath);
    }
    void controllerDidChangeContent(NSFetchedResultsController& controller) override
    {
        // Forwarded first, so the table's endUpdates has run before verify and afterBatch look at
        // the rows.
        if (auto next = forward.lock())
            next->controllerDidChangeContent(controller);
        verify(controller);
        if (afterBatch)
            afterBatch();
    }

private:
    struct Change {
        NSFetchedResultsChangeType type;
        long key, from, to;
    };

    // Replays the batch on the previous rows and checks that it gives the controller's current
    // rows, then takes those as the new baseline.
    void verify(const NSFetchedResultsController& controller)
    {
        const std::vector<long> now = keysOf(controller);
        std::vector<long> removals;
        std::vector<std::pair<long, long>> additions;
        for (const Change& c : _changes) {
            // Inserts have no old row and deletes no new one; moves and updates have both.
            const bool hasFrom = c.type != NSFetchedResultsChangeInsert, hasTo = c.type != NSFetchedResultsChangeDelete;
            if (hasFrom && (c.from < 0 || size_t(c.from) >= rows.size() || rows[size_t(c.from)] != c.key))
                return fail("a change's old row " + std::to_string(c.from) + " does not hold record " + std::to_string(c.key));
            if (hasTo && (c.to < 0 || size_t(c.to) >= now.size() || now[size_t(c.to)] != c.key))
                return fail("a change's new row " + std::to_string(c.to) + " does not hold record " + std::to_string(c.key));
            // Updates are checked for position only and change no membership.
            if (c.type == NSFetchedResultsChangeUpdate)
                continue;
            if (hasFrom)
                removals.push_back(c.from);
            if (hasTo)
                additions.emplace_back(c.to, c.key);
        }
        std::vector<long> applied = rows;
        // Old rows are erased from the highest down, so each erase leaves the lower indices valid.
        std::sort(removals.rbegin(), removals.rend());
        if (std::adjacent_find(removals.begin(), removals.end()) != removals.end())
            return fail("an old row is reported twice");
        for (long row : removals)
            applied.erase(applied.begin() + row);
        // New rows go in from the lowest up, so each lands at its final index. Example: rows [5,
        // 7, 9] and a move of 9 from row 2 to row 0: erasing row 2 gives [5, 7], inserting 9 at 0
        // gives [9, 5, 7].
        std::sort(additions.begin(), additions.end());
        for (auto& [row, key] : additions) {
            // An index equal to the size appends; anything greater fails.
            if (size_t(row) > applied.size())
                return fail("an insertion lies past the end");
            applied.insert(applied.begin() + row, key);
        }
        if (applied != now)
            return fail("the reported changes do not turn the old rows into the new ones");
        // Only a batch that checks out moves the baseline on.
        rows = now;
    }

    std::vector<Change> _changes;
};

// Each run builds a fresh store, contexts, controllers and tables in setUp and releases them in
// tearDown.
class Harness {
public:
    // Runs the operations; the first difference found, or nullopt.
    std::optional<std::string> run(const std::vector<Op>& ops)
    {
        try {
            setUp();
            // Stops at the first failure; after every operation the announced controllers are
            // checked, and the store only after operations that save.
            for (size_t i = 0; i < ops.size() && !_failure; ++i) {
                _step = i;
                apply(ops[i]);
                noteAnnouncements(ops[i]);
                if (!_failure)
                    checkAll(saves(ops[i].kind));
            }
            if (!_failure) {
                // Whatever is still unannounced, announced.
                NSRunLoop::mainRunLoop().drain();
                // After a full drain both contexts count as announced, so the last check covers
                // all ten controllers.
                _unannounced[0] = _unannounced[1] = false;
                checkAll(false);
            }
        } catch (const std::exception& e) {
            // Any exception becomes the failure, tagged with the index of the operation being
            // applied.
            failAt(std::string("exception: ") + e.what());
        }
        // Runs after a failure too, so the next run starts from nothing.
        tearDown();
        return _failure;
    }

private:
    // The operations after which the store must equal model.stored.
    static bool saves(OpKind kind)
    {
        return kind == OpKind::Save || kind == OpKind::BulkInsert || kind == OpKind::BulkDelete;
    }

    // A context's controllers agree with the model only once its changes
    // are announced: at the end of the turn (a drain), before its save, and
    // before a merge of the other context's save into it.
    void noteAnnouncements(const Op& op)
    {
        switch (op.kind) {
        case OpKind::Insert:
        case OpKind::Set:
        case OpKind::Move:
        case OpKind::Delete:
        case OpKind::WriteBlob:
            // The context now holds changes its controllers may not show yet; its controllers are
            // skipped until the changes are announced.
            _unannounced[op.context] = true;
            break;
        case OpKind::Rollback:
            // The context is back at its stored state, so its controllers are checked again.
            _unannounced[op.context] = false;
            break;
        case OpKind::Save:
        case OpKind::BulkInsert:
        case OpKind::BulkDelete:
            // A save with nothing to write posts nothing, so the other
            // context merges nothing either.
            _unannounced[op.context] = false;
            // _savedChanges was taken by save() before the context saved.
            if (_savedChanges)
                _unannounced[1 - op.context] = false;
            break;
        case OpKind::Drain:
            _unannounced[0] = _unannounced[1] = false;
            break;
        default:
            break;
        }
    }

    void failAt(const std::string& what)
    {
        // Only the first failure is kept, prefixed with the index of the operation being applied.
        if (!_failure)
            _failure = "after operation " + std::to_string(_step) + ": " + what;
    }

    void setUp()
    {
        // Each run starts on a fresh shared application and a temporary home.
        UIApplication::resetSharedApplication();
        UIView::setAnimationsEnabled(true);
        _home.emplace();
        // The same file checkStore opens directly with SQLite.
        _path = _home->path() + "/Store.sqlite";
        TestStack stack = openStack(_path);
        _coordinator = stack.coordinator;
        _contexts[0] = stack.context;
        // The second context is on the same coordinator as the main one.
        _contexts[1] = stack.newContext();
        for (int c = 0; c < 2; ++c) {
            // Each context's save is merged into the other from the notification, so the merge and
            // its controller batches run inside the saving call.
            NSNotificationCenter::defaultCenter().addObserver(this, NSManagedObjectContextDidSaveNotification,
                _contexts[c].get(), [this, c](const NSNotification& note) {
                    _contexts[1 - c]->mergeChangesFromContextDidSaveNotification(note);
                });
        }
        for (size_t i = 0; i < kControllerCount; ++i) {
            const ControllerSpec& spec = kControllers[i];
            NSFetchRequest request(kEntityNames[spec.kind]);
            std::vector<NSPredicate> filters;
            if (spec.list)
                filters.push_back(NSPredicate::predicateWithFormat("count == %@", *spec.list));
            if (spec.keyword)
                filters.push_back(NSPredicate::predicateWithFormat("%K contains[cd] %@", "content", *spec.keyword));
            if (!filters.empty())
                request.setPredicate(NSPredicate::andPredicateWithSubpredicates(filters));
            // The same orders Model::rows uses: time ascending, or priority then time, both
            // descending.
            if (spec.byTimeAscending)
                request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey("time", true) });
            else
                request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey("priority", false),
                    NSSortDescriptor::sortDescriptorWithKey("time", false) });
            auto controller = NSFetchedResultsController::make(request, _contexts[spec.context]);
            auto check = std::make_shared<StreamCheck>();
            check->fail = [this, i](const std::string& what) { failAt("controller " + std::to_string(i) + ": " + what); };
            // Mid-save, the model is ahead of a context that has not merged
            // yet: after each batch, what needs no model.
            if (i < kTableCount)
                check->afterBatch = [this, i] { checkTable(i); };
            // One table per main-context controller; the check forwards every delegate call to its
            // feed.
            if (i < kTableCount) {
                auto feed = std::make_shared<TableFeed>();
                feed->controller = controller;
                // A 320 by 400 frame shows only part of a long list, so scrolling and the rows in
                // view matter.
                feed->table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 400));
                // As a screen's: from the values the object holds.
                feed->heightOf = [](const NSManagedObject& object) { return rowHeightFor(recordOf(object)); };
                feed->table->setDataSource(feed);
                feed->table->setDelegate(feed);
                _feeds.push_back(feed);
                check->forward = feed;
            }
            controller->setDelegate(check);
            _controllers.push_back(controller);
            _checks.push_back(check);
            // The first fetch also sets the check's baseline and loads the table.
            refetch(i);
        }
    }

    void tearDown()
    {
        // The observers go first, as their blocks capture this harness and its contexts.
        NSNotificationCenter::defaultCenter().removeObserver(this);
        _feeds.clear();
        _checks.clear();
        // Tables, checks and controllers are released before the contexts and the coordinator they
        // use.
        _controllers.clear();
        _contexts[0].reset();
        _contexts[1].reset();
        _coordinator.reset();
        // The next run starts on a fresh clock, as a test does.
        resetTestRunLoop();
        _home.reset();
        UIApplication::resetSharedApplication();
    }

    void refetch(size_t i)
    {
        NSError error;
        // On failure the check's baseline and the table keep their earlier state.
        if (!_controllers[i]->performFetch(&error))
            return failAt("controller " + std::to_string(i) + " cannot fetch: " + error.localizedDescription());
        _checks[i]->rows = StreamCheck::keysOf(*_controllers[i]);
        if (i < kTableCount)
            _feeds[i]->table->reloadData();
    }

    // The model's key of a real record.
    static long keyOf(const NSManagedObject& object)
    {
        // Example: a blob with primary key 3 is 2^40 + 3 in the model, an item with primary key 3
        // is 3.
        return long(object.objectID().primaryKey()) + (object.entity().name() == "Blob" ? kBlobKeys : 0);
    }
    // An item's values as the object holds them.
    static Record recordOf(const NSManagedObject& object)
    {
        Record record;
        // Called here only for items; any entity other than ClosedItem reads as Open.
        record.kind = object.entity().name() == "ClosedItem" ? Closed : Open;
        record.guid = object.stringValue("guid").value_or("");
        record.content = object.stringValue("content");
        if (auto priority = object.intValue("priority"))
            record.priority = int(*priority);
        record.time = object.doubleValue("time");
        // The list is read back from the count attribute.
        if (auto list = object.intValue("count"))
            record.list = long(*list);
        return record;
    }

    std::shared_ptr<NSManagedObject> object(int context, long key)
    {
        // nullptr for a key this harness never created; otherwise the context's object for the
        // stored ID.
        auto id = _ids.find(key);
        if (id == _ids.end())
            return nullptr;
        return _contexts[context]->existingObjectWithID(id->second);
    }

    void write(NSManagedObject& object, const Record& values, const std::vector<Attribute>& attributes)
    {
        // Writes only the listed attributes, passing an unset value through as unset.
        for (Attribute attribute : attributes) {
            switch (attribute) {
            case AttrPriority: object.setValue("priority", NSAttributeValue(values.priority)); break;
            case AttrTime: object.setValue("time", NSAttributeValue(values.time)); break;
            case AttrContent: object.setValue("content", NSAttributeValue(values.content)); break;
            case AttrList: object.setValue("count", NSAttributeValue(values.list)); break;
            case AttrData:
                // Present data is copied into NSData; absent data writes an empty
                // NSAttributeValue.
                object.setValue("data", values.data ? NSAttributeValue(NSData(values.data->begin(), values.data->end()))
                                                    : NSAttributeValue());
                break;
            default: break;
            }
        }
    }

    long insert(int context, const Record& values, const std::string& guid)
    {
        // Creates the object in the context and records it as that context's pending insert under
        // its model key, which is returned.
        auto object = _contexts[context]->insertNewObjectForEntityForName(kEntityNames[values.kind]);
        object->setValue("guid", guid);
        Record record = values;
        record.guid = guid;
        if (values.kind == Blob)
            write(*object, values, { AttrData });
        else
            write(*object, values, { AttrPriority, AttrTime, AttrContent, AttrList });
        // Taken once the values are written; _ids lets later operations find the object from
        // either context by model key.
        const long key = keyOf(*object);
        // emplace keeps an entry already there for the key.
        _ids.emplace(key, object->objectID());
        _model.pending[context].inserted[key] = record;
        return key;
    }

    void remove(int context, long key)
    {
        auto real = object(context, key);
        if (!real)
            return failAt("record " + std::to_string(key) + " is in the model's view but not in the context");
        _contexts[context]->deleteObject(real);
        Pending& pending = _model.pending[context];
        // An unsaved insert simply leaves the model; a stored record becomes a pending delete.
        if (pending.inserted.erase(key) == 0)
            pending.deleted.insert(key);
    }

    void save(int context)
    {
        // The model first: the merge into the other context announces the
        // save from inside it.
        _model.save(context);
        // Read before the save: whether the other context will merge anything, which
        // noteAnnouncements relies on.
        _savedChanges = _contexts[context]->hasChanges();
        NSError error;
        if (!_contexts[context]->save(&error))
            failAt("save failed: " + error.localizedDescription());
    }

    std::optional<long> pickKey(int context, std::uint32_t pick, bool blobs)
    {
        auto keys = _model.keys(context, blobs);
        if (keys.empty())
            return std::nullopt;
        // Example: keys [4, 9, 12] and pick 7 give 7 % 3 = 1, key 9.
        return keys[pick % keys.size()];
    }

    void apply(const Op& op)
    {
        const int c = op.context;
        switch (op.kind) {
        case OpKind::Insert:
            // guids g0, g1, ... from _serial, unique within a run.
            insert(c, op.values, "g" + std::to_string(_serial++));
            break;
        case OpKind::Set: {
            auto key = pickKey(c, op.pick, false);
            if (!key)
                break;
            auto real = object(c, *key);
            if (!real)
                return failAt("record " + std::to_string(*key) + " is in the model's view but not in the context");
            // The object is written even when the value is unchanged; only the model's record
            // depends on a change.
            write(*real, op.values, { op.attribute });
            // Setting the value an attribute holds changes nothing.
            if (sameValue(*_model.view(c, *key), op.attribute, op.values))
                break;
            // An unsaved insert takes the change into its values; a stored record gets a pending
            // update for the attribute, replacing any earlier one.
            Pending& pending = _model.pending[c];
            if (auto it = pending.inserted.find(*key); it != pending.inserted.end())
                assign(it->second, op.attribute, op.values);
            else
                assign(pending.updated[*key][op.attribute], op.attribute, op.values);
            break;
        }
        case OpKind::Move: {
            // To the other kind: a copy into a new record, then the old one goes.
            auto key = pickKey(c, op.pick, false);
            if (!key)
                break;
            // Taken before anything changes, so the copy starts from what the context sees; only
            // the kind flips.
            Record record = *_model.view(c, *key);
            auto source = object(c, *key);
            if (!source)
                return failAt("record " + std::to_string(*key) + " is in the model's view but not in the context");
            record.kind = record.kind == Open ? Closed : Open;
            auto copy = _contexts[c]->insertNewObjectForEntityForName(kEntityNames[record.kind]);
            // The copy gets the guid and every item attribute, count holding the list.
            copy->setValuesForKeysFromObject(NSAttributeKeyList { "guid", "content", "priority", "time", "count" }, *source);
            const long copyKey = keyOf(*copy);
            _ids.emplace(copyKey, copy->objectID());
            // The copy has a new key, so it is a pending insert.
            _model.pending[c].inserted[copyKey] = record;
            // The source then goes as a delete does: a pending insert vanishes, a stored record is
            // marked deleted.
            remove(c, *key);
            break;
        }
        case OpKind::Delete:
            if (auto key = pickKey(c, op.pick, false))
                remove(c, *key);
            break;
        case OpKind::Rollback:
            // The model drops its pending changes along with the context's rollback.
            _model.pending[c].clear();
            _contexts[c]->rollback();
            break;
        case OpKind::Save:
            save(c);
            break;
        case OpKind::Drain:
            if (op.amount > 0)
                NSRunLoop::mainRunLoop().advance(op.amount);
            else
                NSRunLoop::mainRunLoop().drain();
            break;
        case OpKind::Refetch:
            // Any controller, with a table or without.
            refetch(op.target);
            break;
        case OpKind::Refresh:
            _feeds[op.target]->table->reloadData();
            break;
        case OpKind::Scroll: {
            auto& table = *_feeds[op.target]->table;
            // Example: a content height of 2000 and a view 400 high, with share 0.5, give offset
            // 800; share 1 reaches the bottom.
            const double deepest = std::max(0.0, table.contentSize().height - table.bounds().size.height);
            table.setContentOffset(CGPointMake(0, std::floor(deepest * op.amount)));
            break;
        }
        case OpKind::BulkInsert: {
            Record values = op.values;
            for (int i = 0; i < op.count; ++i) {
                // Priorities cycle from the drawn one and times spread over 0 to 59. Example:
                // drawn priority unset and i = 4 give priority 1 and time 28; i = 9 gives time 63
                // % 60 = 3.
                values.priority = (op.values.priority.value_or(0) + i) % 3;
                values.time = double((i * 7) % 60);
                // All of them are saved at once, as one batch.
                insert(c, values, "b" + std::to_string(_serial++));
            }
            save(c);
            break;
        }
        case OpKind::BulkDelete: {
            auto keys = _model.keys(c, false);
            // A run of consecutive sorted keys from pick modulo their number. Example: 10 keys,
            // pick 13 and count 100 delete keys[3] to keys[9].
            const size_t first = keys.empty() ? 0 : op.pick % keys.size();
            for (size_t i = 0; i < size_t(op.count) && first + i < keys.size(); ++i)
                remove(c, keys[first + i]);
            // Saves even when nothing was deleted; _savedChanges is then false.
            save(c);
            break;
        }
        case OpKind::WriteBlob: {
            // A third of picks insert a new blob; the rest overwrite one the context sees, or
            // insert when it sees none.
            auto key = (op.pick % 3 == 0) ? std::nullopt : pickKey(c, op.pick, true);
            if (!key) {
                insert(c, op.values, "blob" + std::to_string(_serial++));
                break;
            }
            auto real = object(c, *key);
            if (!real)
                return failAt("blob " + std::to_string(*key) + " is in the model's view but not in the context");
            write(*real, op.values, { AttrData });
            if (sameValue(*_model.view(c, *key), AttrData, op.values))
                break;
            Pending& pending = _model.pending[c];
            // As for a set on an item, but only data changes.
            if (auto it = pending.inserted.find(*key); it != pending.inserted.end())
                it->second.data = op.values.data;
            else
                pending.updated[*key][AttrData].data = op.values.data;
            break;
        }
        case OpKind::ReadBlob: {
            auto key = pickKey(c, op.pick, true);
            if (!key)
                break;
            auto real = object(c, *key);
            if (!real)
                return failAt("blob " + std::to_string(*key) + " is in the model's view but not in the context");
            auto data = real->dataValue("data");
            auto expected = _model.view(c, *key)->data;
            // Presence must agree first, then the bytes.
            if (data.has_value() != expected.has_value()
                || (data && std::string(data->begin(), data->end()) != *expected))
                failAt("blob " + std::to_string(*key) + " reads other bytes than were written");
            break;
        }
        }
    }

    // ---- Checks ---------------------------------------------------------------

    void checkAll(bool store)
    {
        // The model's items are built at most once per context for each check.
        std::optional<std::map<long, Record>> items[2];
        for (size_t i = 0; i < kControllerCount && !_failure; ++i) {
            const int context = kControllers[i].context;
            // A context with unannounced changes has its controllers skipped.
            if (_unannounced[context])
                continue;
            if (!items[context])
                items[context] = _model.items(context);
            checkController(i, *items[context]);
        }
        if (store && !_failure)
            checkStore();
    }

    // The controller's objects, a fresh fetch with the same request and the model's rows must all
    // agree, then every object's values, then the table.
    void checkController(size_t i, const std::map<long, Record>& items)
    {
        if (_failure)
            return;
        const ControllerSpec& spec = kControllers[i];
        auto& controller = *_controllers[i];
        auto& context = *_contexts[spec.context];
        const std::string name = "controller " + std::to_string(i);
        const std::vector<long> shown = StreamCheck::keysOf(controller);
        const std::vector<long> expected = Model::rows(spec, items);
        if (shown != expected)
            return failAt(name + " holds " + describe(shown) + ", the model " + describe(expected));
        auto fresh = context.executeFetchRequest(controller.fetchRequest());
        if (!fresh)
            return failAt(name + ": its request fails");
        std::vector<long> fetched;
        for (auto& object : *fresh)
            fetched.push_back(keyOf(*object));
        if (fetched != expected)
            return failAt(name + ": a fresh fetch gives " + describe(fetched) + ", the model " + describe(expected));
        // Every object shown holds the values the model says.
        for (auto& object : controller.fetchedObjects()) {
            auto record = items.find(keyOf(*object));
            // Each object shown must be one the context sees and must belong to the controller's
            // context.
            if (record == items.end() || object->managedObjectContext() != &context)
                return failAt(name + " shows record " + std::to_string(keyOf(*object)) + ", which is not in its context");
            // Compares kind, guid and every item value.
            if (!(recordOf(*object) == record->second))
                return failAt(name + ": record " + std::to_string(keyOf(*object)) + " shows other values than the model's");
        }
        if (i < kTableCount)
            checkTable(i);
    }

    void checkTable(size_t i)
    {
        auto& feed = *_feeds[i];
        auto& table = *feed.table;
        const std::string name = "table " + std::to_string(i);
        // The table must count as many rows as its controller.
        const long rows = long(_controllers[i]->fetchedObjects().size());
        if (table.numberOfRowsInSection(0) != rows)
            return failAt(name + " counts " + std::to_string(table.numberOfRowsInSection(0)) + " rows, its controller "
                + std::to_string(rows));
        // The view's bottom edge in content coordinates.
        const double bottom = table.contentOffset().y + table.bounds().size.height;
        double last = -1;
        long previous = -1;
        std::vector<std::pair<long, std::shared_ptr<UITableViewCell>>> cells;
        for (auto& cell : table.visibleCells()) {
            auto ip = table.indexPathForCell(cell.get());
            if (!ip)
                return failAt(name + ": a cell in view has no row");
            cells.emplace_back(ip->row, cell);
        }
        // Sorted by row, as nothing here depends on the order visibleCells gives.
        std::sort(cells.begin(), cells.end(), [](auto& a, auto& b) { return a.first < b.first; });
        if (rows > 0 && cells.empty())
            return failAt(name + ": no cell in view");
        for (auto& [row, cell] : cells) {
            const NSIndexPath ip = NSIndexPath::indexPathForRow(row, 0);
            auto object = _controllers[i]->objectAtIndexPath(ip);
            // The tag set by configure must be the primary key of the controller's object for that
            // row, so a cell left over from before a change shows here.
            if (!object || cell->tag() != long(object->objectID().primaryKey()))
                return failAt(name + ": the cell of row " + std::to_string(row) + " shows record " + std::to_string(cell->tag())
                    + ", its controller " + (object ? std::to_string(object->objectID().primaryKey()) : "nothing"));
            const double height = feed.heightOf(*object);
            const CGRect frame = cell->frame();
            // The cell must sit exactly where the table places the row, and be as high as the
            // object's current values give.
            if (frame != table.rectForRowAtIndexPath(ip) || frame.size.height != height)
                return failAt(name + ": row " + std::to_string(row) + " is laid out " + std::to_string(frame.size.height)
                    + " high at " + std::to_string(frame.origin.y) + ", its height is " + std::to_string(height));
            // Rows in view must be consecutive, each starting where the one before ends.
            if (previous >= 0 && (row != previous + 1 || frame.origin.y != last))
                return failAt(name + ": row " + std::to_string(row) + " does not follow the row before it");
            previous = row;
            last = CGRectGetMaxY(frame);
        }
        // Rows in view must fill the view unless the last one shown is the table's last row; half
        // a point is allowed.
        if (!cells.empty() && last < bottom - 0.5 && previous != rows - 1)
            return failAt(name + ": the rows in view end before the view does");
    }

    void checkStore()
    {
        std::map<long, Record> found;
        std::map<std::string, std::string> entityOf;
        // Maps each entity number to its name, which tells open from closed items in the shared
        // item table.
        for (auto& row : rawQuery(_path, "SELECT Z_ENT, Z_NAME FROM Z_PRIMARYKEY"))
            entityOf[row[0]] = row[1];
        sqlite3* db = nullptr;
        // Opened read-only, beside the coordinator's own connection.
        if (sqlite3_open_v2(_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return failAt("the store cannot be opened with SQLite");
        }
        // Text is read with its byte length; SQL NULL gives nullopt.
        auto text = [](sqlite3_stmt* s, int i) -> std::optional<std::string> {
            if (sqlite3_column_type(s, i) == SQLITE_NULL)
                return std::nullopt;
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), size_t(sqlite3_column_bytes(s, i)));
        };
        sqlite3_stmt* s = nullptr;
        // Both item kinds share ZITEM, told apart by Z_ENT; ZCOUNT holds the list.
        sqlite3_prepare_v2(db, "SELECT Z_PK, Z_ENT, ZGUID, ZCONTENT, ZPRIORITY, ZTIME, ZCOUNT FROM ZITEM", -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            Record record;
            const std::string entity = entityOf[std::to_string(sqlite3_column_int(s, 1))];
            record.kind = entity == "ClosedItem" ? Closed : Open;
            record.guid = text(s, 2).value_or("");
            record.content = text(s, 3);
            if (sqlite3_column_type(s, 4) != SQLITE_NULL)
                record.priority = sqlite3_column_int(s, 4);
            if (sqlite3_column_type(s, 5) != SQLITE_NULL)
                record.time = sqlite3_column_double(s, 5);
            if (sqlite3_column_type(s, 6) != SQLITE_NULL)
                record.list = long(sqlite3_column_int64(s, 6));
            found[long(sqlite3_column_int64(s, 0))] = record;
        }
        sqlite3_finalize(s);
        s = nullptr;
        sqlite3_prepare_v2(db, "SELECT Z_PK, ZGUID, ZDATA FROM ZBLOB", -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            Record record;
            record.kind = Blob;
            record.guid = text(s, 1).value_or("");
            if (sqlite3_column_type(s, 2) != SQLITE_NULL) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, 2));
                // Present blob data reads as its bytes, or as empty data when SQLite gives no
                // pointer.
                record.data = bytes ? std::string(bytes, size_t(sqlite3_column_bytes(s, 2))) : std::string();
            }
            // Blob primary keys are moved into the model's blob key space.
            found[long(sqlite3_column_int64(s, 0)) + kBlobKeys] = record;
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        if (found == _model.stored)
            return;
        // Names the first model record missing from the store or differing; if every one matches,
        // the store has rows the model lacks.
        for (auto& [key, record] : _model.stored)
            if (!found.count(key) || !(found[key] == record))
                return failAt("the store's record " + std::to_string(key) + (found.count(key) ? " differs from" : " is missing from")
                    + " the model's");
        failAt("the store holds records the model does not");
    }

    static std::string describe(const std::vector<long>& keys)
    {
        std::ostringstream out;
        out << keys.size() << " rows [";
        // At most 12 keys are listed, then "...".
        for (size_t i = 0; i < keys.size() && i < 12; ++i)
            out << (i ? " " : "") << keys[i];
        out << (keys.size() > 12 ? " ...]" : "]");
        return out.str();
    }

    std::optional<TemporaryHome> _home;
    std::string _path;
    std::shared_ptr<NSPersistentStoreCoordinator> _coordinator;
    std::shared_ptr<NSManagedObjectContext> _contexts[2];
    std::vector<std::shared_ptr<NSFetchedResultsController>> _controllers;
    std::vector<std::shared_ptr<StreamCheck>> _checks;
    std::vector<std::shared_ptr<TableFeed>> _feeds;
    std::map<long, NSManagedObjectID> _ids;
    Model _model;
    long _serial = 0;
    size_t _step = 0;
    bool _unannounced[2] = { false, false };
    bool _savedChanges = false;
    std::optional<std::string> _failure;
};

// The shortest sequence found that still fails: chunks, then single
// operations, are taken out while the failure stays.
std::vector<Op> shrink(std::vector<Op> ops, int budget = 400)
{
    // Chunk sizes halve from half the sequence down to one; each try is a fresh run and uses one
    // of the budget's runs.
    for (size_t chunk = ops.size() / 2; chunk >= 1 && budget > 0; chunk /= 2) {
        for (size_t start = 0; start < ops.size() && budget > 0;) {
            // The candidate is ops without the chunk from start. Example: with 120 operations the
            // first try leaves out operations 0 to 59.
            std::vector<Op> fewer(ops.begin(), ops.begin() + long(start));
            fewer.insert(fewer.end(), ops.begin() + long(std::min(ops.size(), start + chunk)), ops.end());
            --budget;
            // A candidate that still fails replaces ops and start stays, so the next chunk at that
            // position is tried; otherwise start moves past the chunk.
            if (Harness().run(fewer))
                ops = std::move(fewer);
            else
                start += chunk;
        }
    }
    // ops is replaced only by a sequence that failed, so what returns has failed at least once.
    return ops;
}

std::string report(std::uint32_t seed, const std::vector<Op>& ops)
{
    std::ostringstream out;
    // The shrunk sequence runs once more for its message; if that run passes, the report says it
    // no longer fails.
    auto shrunk = shrink(ops);
    out << "seed " << seed << " fails: " << Harness().run(shrunk).value_or("(no longer fails once shrunk)") << "\n"
        << "shrunk to " << shrunk.size() << " of " << ops.size() << " operations:\n";
    for (size_t i = 0; i < shrunk.size(); ++i)
        out << "  " << i << ": " << shrunk[i].describe() << "\n";
    // A range of one seed reruns just this one.
    out << "rerun with ZUMI_DIFFERENTIAL_SEEDS=" << seed << "-" << seed;
    return out.str();
}

// The seeds and steps to run: CI's fixed set unless the environment names others.
struct SeedRange {
    // Without the environment: seeds 1 to 5, 120 operations each.
    std::uint32_t first = 1, last = 5;
    int steps = 120;
};

SeedRange runFromEnvironment()
{
    SeedRange run;
    // "FIRST-LAST" sets both ends; a bare count N runs seeds 1 to N. Example: "50" runs 1 to 50,
    // "200-300" runs 200 to 300.
    if (const char* seeds = std::getenv("ZUMI_DIFFERENTIAL_SEEDS")) {
        std::string text(seeds);
        if (auto dash = text.find('-'); dash != std::string::npos) {
            run.first = std::uint32_t(std::stoul(text.substr(0, dash)));
            run.last = std::uint32_t(std::stoul(text.substr(dash + 1)));
        } else {
            run.last = run.first + std::uint32_t(std::stoul(text)) - 1;
        }
    }
    if (const char* steps = std::getenv("ZUMI_DIFFERENTIAL_STEPS"))
        run.steps = std::stoi(steps);
    return run;
}

TEST(DifferentialTest, RandomOperationsKeepControllersTablesAndStoreInStepWithTheModel)
{
    const SeedRange run = runFromEnvironment();
    const auto start = std::chrono::steady_clock::now();
    int failures = 0;
    // Stops after three failing seeds, as each failure also shrinks with up to 400 further runs.
    for (std::uint32_t seed = run.first; seed <= run.last && failures < 3; ++seed) {
        const auto ops = Generator(seed).operations(run.steps);
        if (Harness().run(ops)) {
            ++failures;
            ADD_FAILURE() << report(seed, ops);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Printed whether or not any seed failed.
    std::printf("[ differential ] seeds %u-%u, %d operations each: %d failing, %.1f s\n", run.first, run.last, run.steps,
        failures, seconds);
}

// Sequences that once failed, kept as they were shrunk.
TEST(DifferentialTest, KnownSequences)
{
    // pick defaults to 0, the lowest key the context sees.
    auto op = [](OpKind kind, int context, std::uint32_t pick = 0) {
        Op o;
        o.kind = kind;
        o.context = context;
        o.pick = pick;
        return o;
    };
    // Open items in list 1 with content "cafe", so controllers 0, 3, 5 and 8 match them.
    auto insert = [](int context, int priority, double time) {
        Op o;
        o.kind = OpKind::Insert;
        o.context = context;
        o.values.kind = Open;
        o.values.list = 1;
        o.values.priority = priority;
        o.values.time = time;
        o.values.content = "cafe";
        return o;
    };
    // With AttrTime only the time is used; the other values stay unset.
    auto set = [](int context, Attribute attribute, double time) {
        Op o;
        o.kind = OpKind::Set;
        o.context = context;
        o.attribute = attribute;
        o.values.time = time;
        return o;
    };
    auto refetch = [](size_t controller) {
        Op o;
        o.kind = OpKind::Refetch;
        o.target = controller;
        return o;
    };
    // Each sequence runs on a fresh harness and must pass.
    const std::pair<const char*, std::vector<Op>> sequences[] = {
        // New records fetched before their insert was announced, then moved
        // to the other kind.
        { "a fetch, then a move before the insert is announced",
            { insert(0, 1, 10), insert(0, 2, 20), refetch(0), op(OpKind::Move, 0, 0), op(OpKind::Move, 0, 0),
                op(OpKind::Drain, 0), op(OpKind::Save, 0) } },
        { "a fetch, then a delete before the insert is announced",
            { insert(0, 1, 10), refetch(0), op(OpKind::Delete, 0, 0), op(OpKind::Drain, 0), op(OpKind::Save, 0) } },
        // A rollback after the other context's save was merged over a local
        // change to the same attribute.
        { "a rollback after a merge over a local change",
            { insert(0, 1, 10), op(OpKind::Save, 0), set(1, AttrTime, 30), set(0, AttrTime, 50), op(OpKind::Save, 1),
                op(OpKind::Rollback, 0), op(OpKind::Save, 0) } },
    };
    for (const auto& [name, ops] : sequences) {
        SCOPED_TRACE(name);
        // A passing run returns nullopt; otherwise the message names the operation after which it
        // failed.
        auto failure = Harness().run(ops);
        EXPECT_FALSE(failure) << *failure;
    }
}

} // namespace
