/*
 * Checks that predicates give the same result in the store and in memory, using eight items seeded
 * by the fixture. Each format is fetched through a new context and also evaluated on the saved
 * objects. The two results are compared as sorted guid strings. Further tests check that malformed
 * formats throw invalid_argument, that unknown keys fail fetches, sorts and counts, and how the
 * folding behind the [c] and [d] options treats case, marks, Hangul syllables and bad bytes.
 */
#include "CoreDataTestSupport.h"
#include "support/TemporaryHome.h"

#include <algorithm>

namespace {

class PredicateTest : public testing::Test {
protected:
    void SetUp() override
    {
        stack = openStack(home.path() + "/Store.sqlite");
        // content is optional so row f can leave it unset while row h stores an empty string, and
        // the tests tell those two apart.
        struct Row {
            const char* guid;
            std::optional<std::string> content;
            int priority;
            double time;
            bool done;
        };
        // Every guid is a single character, which guids() relies on to build a sortable string.
        const Row rows[] = {
            { "a", "café au lait", 0, 100, false },
            { "b", "CAFE noir", 1, 200, true },
            { "c", "Cafe", 2, 300, false },
            { "d", "100% sure", 1, 400, false },
            { "e", "snake_case", 0, 500, true },
            { "f", std::nullopt, 2, 600, false },
            { "g", "할 일 목록", 0, 700, false },
            { "h", "", 1, 800, false },
        };
        for (auto& row : rows) {
            auto item = stack.context->insertNewObjectForEntityForName("OpenItem");
            item->setValue("guid", row.guid);
            item->setValue("content", row.content);
            item->setValue("priority", row.priority);
            item->setValue("time", row.time);
            item->setValue("done", row.done);
        }
        ASSERT_TRUE(stack.context->save());
        // The rows are inserted as OpenItem but fetched as Item; the result is the list that the
        // in-memory half of expectMatches evaluates.
        all = *stack.context->executeFetchRequest(NSFetchRequest("Item"));
    }

    static std::string guids(const NSManagedObjectArray& objects)
    {
        std::string text;
        for (auto& object : objects)
            text += *object->stringValue("guid");
        // Sorting the joined one-letter guids removes any dependence on fetch order; objects d, b,
        // c give "bcd".
        std::sort(text.begin(), text.end());
        return text;
    }

    // The same predicate run as SQL in the store and in memory.
    void expectMatches(const NSPredicate& predicate, const std::string& expected)
    {
        SCOPED_TRACE(predicate.predicateFormat());
        NSFetchRequest request("Item");
        request.setPredicate(predicate);
        // A new context from the same stack runs the store fetch, apart from stack.context, whose
        // objects make up the in-memory side.
        auto fresh = stack.newContext();
        NSError error;
        auto fetched = fresh->executeFetchRequest(request, &error);
        ASSERT_TRUE(fetched) << error.localizedDescription();
        EXPECT_EQ(guids(*fetched), expected) << "in SQL";
        NSManagedObjectArray matching;
        for (auto& object : all) {
            if (predicate.evaluateWithObject(*object))
                matching.push_back(object);
        }
        EXPECT_EQ(guids(matching), expected) << "in memory";
    }

    TemporaryHome home;
    TestStack stack;
    NSManagedObjectArray all;
};

TEST_F(PredicateTest, FormatsMatchAlikeInTheStoreAndInMemory)
{
    using P = NSPredicate;
    expectMatches(P::predicateWithFormat("guid == %@", "c"), "c");
    expectMatches(P::predicateWithFormat("guid = 'c' OR guid = \"d\""), "cd");
    expectMatches(P::predicateWithFormat("%K == %@", "guid", "e"), "e");
    // Case- and accent-insensitive containment, literal text only.
    expectMatches(P::predicateWithFormat("content contains[cd] %@", "CAFE"), "abc");
    expectMatches(P::predicateWithFormat("content CONTAINS[cd] %@", "café"), "abc");
    // Folding case only keeps é, so a drops out and only b and c remain.
    expectMatches(P::predicateWithFormat("content contains[c] %@", "cafe"), "bc");
    // With no options case is exact, so only c contains "Caf".
    expectMatches(P::predicateWithFormat("content contains %@", "Caf"), "c");
    // % and _ are matched as literal text, not as SQL LIKE wildcards, so only d and e match.
    expectMatches(P::predicateWithFormat("content contains[cd] %@", "%"), "d");
    expectMatches(P::predicateWithFormat("content contains[cd] %@", "_"), "e");
    expectMatches(P::predicateWithFormat("content contains[cd] %@", "e_c"), "e");
    expectMatches(P::predicateWithFormat("content contains[cd] %@", "일 목"), "g");
    // An empty needle matches nothing, not even h, whose content is empty.
    expectMatches(P::predicateWithFormat("content contains[cd] %@", ""), "");
    // Unset is neither equal nor unequal to a value the way SQL would have
    // it: unset differs from every value, and only nil matches nil.
    expectMatches(P::predicateWithFormat("content == nil"), "f");
    expectMatches(P::predicateWithFormat("content != nil"), "abcdegh");
    expectMatches(P::predicateWithFormat("content == %@", ""), "h");
    // f is unset, so it counts as different from "Cafe" and is included.
    expectMatches(P::predicateWithFormat("content != %@", "Cafe"), "abdefgh");
    expectMatches(P::predicateWithFormat("content == %@", std::optional<std::string>()), "f");
    // priority >= 1 gives b, c, d, f and h; NOT done removes b, which leaves cdfh.
    expectMatches(P::predicateWithFormat("priority >= 1 AND NOT (done == YES)"), "cdfh");
    expectMatches(P::predicateWithFormat("priority > %d && time <= %f", 0, 400.0), "bcd");
    expectMatches(P::predicateWithFormat("!(priority < 2) || done = TRUE"), "bcef");
    expectMatches(P::predicateWithFormat("300 < time"), "defgh");
    expectMatches(P::predicateWithFormat("time < %@", 300.0), "ab");
    expectMatches(P::predicateWithFormat("TRUEPREDICATE"), "abcdefgh");
    expectMatches(P::predicateWithFormat("FALSEPREDICATE OR guid == 'a'"), "a");
    // A string argument is not turned into a number: no priority equals "1", and every item
    // differs from it.
    expectMatches(P::predicateWithFormat("priority == %@", "1"), "");
    expectMatches(P::predicateWithFormat("priority != %@", "1"), "abcdefgh");
    // Priority 2 picks c and f; excluding nil content leaves c.
    expectMatches(P::andPredicateWithSubpredicates({ P::comparison("priority", NSPredicateOperatorType::EqualTo, 2),
                      P::notPredicateWithSubpredicate(P::predicateWithFormat("content == nil")) }),
        "c");
}

TEST_F(PredicateTest, MalformedFormatsAreRejected)
{
    // Each of these must throw: a missing or extra argument, an unbalanced parenthesis, an unknown
    // operator or option, two literals or two keys compared, trailing tokens, an unterminated
    // string, %d given text, and %K given a number.
    const std::vector<std::pair<std::string, std::vector<NSAttributeValue>>> bad {
        { "guid ==", {} },
        { "guid == %@", {} },
        { "guid == %@", { "a", "b" } },
        { "(guid == 'a'", {} },
        { "guid ~ 'a'", {} },
        { "'a' == 'b'", {} },
        { "guid == guid", {} },
        { "guid == 'a' extra", {} },
        { "guid == 'unterminated", {} },
        { "priority == %d", { "text" } },
        { "content contains[x] 'a'", {} },
        { "%K == 1", { 5 } },
    };
    for (auto& [format, arguments] : bad)
        EXPECT_THROW(NSPredicate::predicateWithFormatArguments(format, arguments), std::invalid_argument) << format;
}

TEST_F(PredicateTest, UnknownKeysFailTheFetch)
{
    NSFetchRequest request("Item");
    request.setPredicate(NSPredicate::predicateWithFormat("colour == 'red'"));
    NSError error;
    // A key the entity lacks makes the fetch fail, and the error text names that key.
    EXPECT_FALSE(stack.context->executeFetchRequest(request, &error));
    EXPECT_NE(error.localizedDescription().find("colour"), std::string::npos);
    NSFetchRequest sorted("Item");
    sorted.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey("colour", true) });
    // An unknown sort key fails in the same way, and so does counting with the bad predicate.
    EXPECT_FALSE(stack.context->executeFetchRequest(sorted));
    EXPECT_FALSE(stack.context->countForFetchRequest(request));
}

TEST(PredicateFolding, FoldsCaseAndMarksButKeepsSyllables)
{
    const unsigned cd = NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption;
    EXPECT_EQ(NSPredicateFoldString("Crème BRÛLÉE", cd), "creme brulee");
    EXPECT_EQ(NSPredicateFoldString("Crème", NSCaseInsensitivePredicateOption), "crème");
    EXPECT_EQ(NSPredicateFoldString("Crème", NSDiacriticInsensitivePredicateOption), "Creme");
    // A base letter followed by a combining acute accent folds to the bare letter.
    EXPECT_EQ(NSPredicateFoldString("e\xCC\x81", cd), "e"); // decomposed é
    // A precomposed Hangul syllable comes back whole and is not split into parts.
    EXPECT_EQ(NSPredicateFoldString("각", cd), "각");
    // An invalid byte is replaced by the UTF-8 encoding of U+FFFD instead of making the fold fail.
    EXPECT_EQ(NSPredicateFoldString("bad \xff byte", cd), "bad \xEF\xBF\xBD byte");
}

} // namespace
