/*
 * Tests that objects archived with NSKeyedArchiver come back equal through NSKeyedUnarchiver in
 * binary and XML form, that the binary form has the expected layout, and that malformed or damaged
 * archives fail with a corrupt-read error instead of crashing. Sample holds one value of each
 * encodable kind, and Part and Holder add nested and shared objects. Helpers archive an object,
 * resolve UID references into the "$objects" array, and build altered archives by parsing a good
 * binary archive, editing the tree and serializing it again. Later tests map an archived class
 * name to another class before decoding and check which type nested and root objects come back as.
 */
#include "Platform/Foundation/NSKeyedArchiver.h"
#include "Platform/Foundation/NSKeyedUnarchiver.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/FoundationTestAccess.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

namespace {

// One value of every kind the archiver writes.
struct Sample : NSCoding {
    // Same string as the first entry returned by classHierarchyForCoder.
    static constexpr const char* kClassName = "Sample";

    // Negative so the layout test can check that it is stored as a 64-bit two's complement
    // integer.
    std::int32_t count = -7;
    // The upper end of the 32-bit range; the malformed-archive cases store one past it.
    std::int32_t largest = INT32_MAX;
    bool flag = true;
    bool off = false;
    std::optional<std::string> name = "한글 and ASCII";
    // Equal to name, so the layout test can check that equal strings share a single object entry.
    std::optional<std::string> sameName = "한글 and ASCII";
    // Set but empty, which must stay distinct from the unset field nothing.
    std::optional<std::string> empty = "";
    std::optional<std::string> nothing;
    std::optional<NSDate> when = NSDate(770515200.5);
    // Unset, so it is archived as a reference to "$null".
    std::optional<NSDate> never;
    std::optional<NSBoolDictionary> follows = NSBoolDictionary{{"alice", true}, {"bob", false}, {"carol", true}};
    // Empty but present; the layout test checks that it shares its class entry with follows.
    std::optional<NSBoolDictionary> none = NSBoolDictionary{};
    std::int32_t dollar = 5; // written under "$weird"

    // Written as the "$classes" array of this object's class description, with the first entry
    // also used as "$classname".
    std::vector<std::string> classHierarchyForCoder() const override { return {kClassName, "NSObject"}; }
    // The keys here must match the ones initWithCoder reads, or the round trip loses the value.
    void encodeWithCoder(NSKeyedArchiver& c) const override
    {
        c.encodeInt32ForKey(count, "count");
        c.encodeInt32ForKey(largest, "largest");
        c.encodeBoolForKey(flag, "flag");
        c.encodeBoolForKey(off, "off");
        c.encodeObjectForKey(name, "name");
        c.encodeObjectForKey(sameName, "sameName");
        c.encodeObjectForKey(empty, "empty");
        c.encodeObjectForKey(nothing, "nothing");
        c.encodeObjectForKey(when, "when");
        c.encodeObjectForKey(never, "never");
        c.encodeObjectForKey(follows, "follows");
        c.encodeObjectForKey(none, "none");
        // The archive stores this key with one more leading "$", as the layout test checks.
        c.encodeInt32ForKey(dollar, "$weird");
    }
    // A key missing from the archive yields 0, false or an empty optional, as the hand-written XML
    // test shows, so every field is overwritten here.
    static std::shared_ptr<Sample> initWithCoder(NSKeyedUnarchiver& c)
    {
        auto s = std::make_shared<Sample>();
        s->count = c.decodeInt32ForKey("count");
        s->largest = c.decodeInt32ForKey("largest");
        s->flag = c.decodeBoolForKey("flag");
        s->off = c.decodeBoolForKey("off");
        s->name = c.decodeObjectForKey<std::string>("name");
        s->sameName = c.decodeObjectForKey<std::string>("sameName");
        s->empty = c.decodeObjectForKey<std::string>("empty");
        s->nothing = c.decodeObjectForKey<std::string>("nothing");
        s->when = c.decodeObjectForKey<NSDate>("when");
        s->never = c.decodeObjectForKey<NSDate>("never");
        s->follows = c.decodeObjectForKey<NSBoolDictionary>("follows");
        s->none = c.decodeObjectForKey<NSBoolDictionary>("none");
        s->dollar = c.decodeInt32ForKey("$weird");
        return s;
    }
    // Every field is compared, so losing any single value in a round trip fails the test.
    bool operator==(const Sample& o) const
    {
        return count == o.count && largest == o.largest && flag == o.flag && off == o.off && name == o.name
            && sameName == o.sameName && empty == o.empty && nothing == o.nothing && when == o.when && never == o.never
            && follows == o.follows && none == o.none && dollar == o.dollar;
    }
};

// Same fields as Sample but archived under the class name "Other", so reading it back as a Sample
// must fail.
struct Other : Sample {
    std::vector<std::string> classHierarchyForCoder() const override { return {"Other", "NSObject"}; }
};

// Flips every field of the default Sample: set values become unset and unset ones set, and the
// numbers move to INT32_MIN and a negative date. This way both states of each field get
// round-tripped.
Sample changedSample()
{
    Sample s;
    s.count = INT32_MIN;
    s.flag = false;
    s.off = true;
    s.name = std::nullopt;
    s.nothing = "now set";
    s.when = std::nullopt;
    s.never = NSDate(-1.25);
    s.follows = std::nullopt;
    s.none = NSBoolDictionary{{"x", false}};
    return s;
}

// A failed archive is recorded as a test failure and turned into empty data, so callers still run
// and their decode fails instead of crashing.
NSData archived(const NSCoding& object, NSPropertyListFormat format = NSPropertyListBinaryFormat_v1_0)
{
    auto data = NSKeyedArchiver::archivedDataWithRootObject(object, format);
    EXPECT_TRUE(data);
    return data.value_or(NSData{});
}

// Resolves a UID reference to its entry in the "$objects" array. For example, a reference with
// value 0 returns the "$null" string.
plist_t object(plist_t objects, plist_t reference)
{
    uint64_t index = 0;
    EXPECT_TRUE(plistio::isType(reference, PLIST_UID));
    plist_get_uid_val(reference, &index);
    EXPECT_LT(index, plist_array_get_size(objects));
    return plist_array_get_item(objects, uint32_t(index));
}

// Returns a marker for non-string nodes, so a comparison fails with a readable value rather than
// stopping the test.
std::string str(plist_t node)
{
    return plistio::stringValue(node).value_or("<not a string>");
}

// Follows the instance's "$class" reference to its class description, which must have exactly the
// two keys "$classname" and "$classes". The name must be the first entry of chain and the classes
// array must equal chain in order. An ASSERT failing here only returns from this helper.
void expectClass(plist_t objects, plist_t instance, std::vector<std::string> chain)
{
    plist_t description = object(objects, plist_dict_get_item(instance, "$class"));
    ASSERT_TRUE(plistio::isType(description, PLIST_DICT));
    EXPECT_EQ(plist_dict_get_size(description), 2u);
    EXPECT_EQ(str(plist_dict_get_item(description, "$classname")), chain.front());
    plist_t classes = plist_dict_get_item(description, "$classes");
    ASSERT_TRUE(plistio::isType(classes, PLIST_ARRAY));
    ASSERT_EQ(plist_array_get_size(classes), chain.size());
    for (uint32_t i = 0; i < chain.size(); ++i)
        EXPECT_EQ(str(plist_array_get_item(classes, i)), chain[i]);
}

} // namespace

// Two formats times two samples give four round trips.
TEST(KeyedArchive, RoundTripOfEveryKindInBothFormats)
{
    for (auto format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0}) {
        // The default and the changed sample together cover each optional field both set and
        // unset.
        for (const Sample& original : {Sample(), changedSample()}) {
            NSError error;
            auto back = NSKeyedUnarchiver::unarchiveObjectWithData<Sample>(archived(original, format), &error);
            ASSERT_TRUE(back) << error.localizedDescription();
            EXPECT_TRUE(*back == original) << format;
        }
    }
}

TEST(KeyedArchive, BinaryLayoutIsThePlatforms)
{
    NSData data = archived(Sample());
    // Every binary property list starts with the eight bytes "bplist00".
    ASSERT_GE(data.size(), 8u);
    EXPECT_EQ(std::memcmp(data.data(), "bplist00", 8), 0);
    plist_t rawRoot = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(data.data()), uint32_t(data.size()), &rawRoot);
    plistio::Node root(rawRoot);
    ASSERT_TRUE(plistio::isType(root.get(), PLIST_DICT));
    // Four keys: "$archiver", "$version", "$top" and "$objects".
    EXPECT_EQ(plist_dict_get_size(root.get()), 4u);
    EXPECT_EQ(str(plist_dict_get_item(root.get(), "$archiver")), "NSKeyedArchiver");
    EXPECT_EQ(plistio::integerValue(plist_dict_get_item(root.get(), "$version")), 100000u);
    plist_t top = plist_dict_get_item(root.get(), "$top");
    ASSERT_TRUE(plistio::isType(top, PLIST_DICT));
    EXPECT_EQ(plist_dict_get_size(top), 1u);
    plist_t rootReference = plist_dict_get_item(top, "root");
    ASSERT_TRUE(plistio::isType(rootReference, PLIST_UID));
    // The root is at index 1 because index 0 of "$objects" always holds "$null".
    EXPECT_EQ(plistio::uidValue(rootReference), 1u);

    plist_t objects = plist_dict_get_item(root.get(), "$objects");
    ASSERT_TRUE(plistio::isType(objects, PLIST_ARRAY));
    EXPECT_EQ(str(plist_array_get_item(objects, 0)), "$null");
    plist_t sample = plist_array_get_item(objects, 1);
    ASSERT_TRUE(plistio::isType(sample, PLIST_DICT));
    // The root object's class chain comes from Sample::classHierarchyForCoder.
    expectClass(objects, sample, {"Sample", "NSObject"});

    // Integers and booleans inline; negative integers as 64-bit two's complement.
    EXPECT_EQ(plistio::integerValue(plist_dict_get_item(sample, "count")), uint64_t(int64_t(-7)));
    EXPECT_EQ(plistio::integerValue(plist_dict_get_item(sample, "largest")), uint64_t(INT32_MAX));
    EXPECT_EQ(plistio::boolValue(plist_dict_get_item(sample, "flag")), true);
    EXPECT_EQ(plistio::boolValue(plist_dict_get_item(sample, "off")), false);
    // The key "$weird" is stored as "$$weird", which keeps it apart from keys the archiver itself
    // begins with "$", such as "$class". The unescaped key must be absent.
    EXPECT_EQ(plistio::integerValue(plist_dict_get_item(sample, "$$weird")), 5u);
    EXPECT_FALSE(plist_dict_get_item(sample, "$weird"));

    // Strings are plain string objects, written once however often they occur.
    EXPECT_EQ(str(object(objects, plist_dict_get_item(sample, "name"))), "한글 and ASCII");
    // Equal UIDs mean that name and sameName point at one shared string entry rather than two
    // copies.
    EXPECT_EQ(plistio::uidValue(plist_dict_get_item(sample, "name")),
        plistio::uidValue(plist_dict_get_item(sample, "sameName")));
    EXPECT_EQ(str(object(objects, plist_dict_get_item(sample, "empty"))), "");
    // nil is a reference to "$null".
    EXPECT_EQ(plistio::uidValue(plist_dict_get_item(sample, "nothing")), 0u);
    EXPECT_EQ(plistio::uidValue(plist_dict_get_item(sample, "never")), 0u);

    plist_t date = object(objects, plist_dict_get_item(sample, "when"));
    ASSERT_TRUE(plistio::isType(date, PLIST_DICT));
    // NS.time plus $class.
    EXPECT_EQ(plist_dict_get_size(date), 2u);
    EXPECT_EQ(plistio::realValue(plist_dict_get_item(date, "NS.time")), 770515200.5);
    expectClass(objects, date, {"NSDate", "NSObject"});

    plist_t follows = object(objects, plist_dict_get_item(sample, "follows"));
    ASSERT_TRUE(plistio::isType(follows, PLIST_DICT));
    EXPECT_EQ(plist_dict_get_size(follows), 3u);
    // A dictionary is written as an NSMutableDictionary whose "NS.keys" and "NS.objects" arrays
    // run in parallel. Each entry is a reference, so both the keys and the boolean values are
    // separate objects in "$objects".
    expectClass(objects, follows, {"NSMutableDictionary", "NSDictionary", "NSObject"});
    plist_t keys = plist_dict_get_item(follows, "NS.keys");
    plist_t values = plist_dict_get_item(follows, "NS.objects");
    ASSERT_EQ(plist_array_get_size(keys), 3u);
    ASSERT_EQ(plist_array_get_size(values), 3u);
    // Entry order is not fixed, so the pairs are collected into a map before comparing.
    std::map<std::string, bool> entries;
    for (uint32_t i = 0; i < 3; ++i) {
        plist_t value = object(objects, plist_array_get_item(values, i));
        ASSERT_TRUE(plistio::isType(value, PLIST_BOOLEAN));
        entries[str(object(objects, plist_array_get_item(keys, i)))] = *plistio::boolValue(value);
    }
    EXPECT_EQ(entries, (std::map<std::string, bool>{{"alice", true}, {"bob", false}, {"carol", true}}));
    // The two dictionaries share one class entry.
    plist_t empty = object(objects, plist_dict_get_item(sample, "none"));
    // Both dictionaries name the same class, so they point at one class description.
    EXPECT_EQ(plistio::uidValue(plist_dict_get_item(empty, "$class")), plistio::uidValue(plist_dict_get_item(follows, "$class")));
    EXPECT_EQ(plist_array_get_size(plist_dict_get_item(empty, "NS.keys")), 0u);
}

// Hand-written XML stores references as dictionaries with a "CF$UID" integer, and the reader has
// to treat them as UIDs. Here the name refers to an NSMutableString object carrying "NS.string",
// which must decode as a plain string. Keys absent from the root object must give defaults without
// marking the coder as failed.
TEST(KeyedArchive, ReadsHandWrittenXMLWithCFUIDDictionaries)
{
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>$archiver</key><string>NSKeyedArchiver</string>
  <key>$version</key><integer>100000</integer>
  <key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
  <key>$objects</key><array>
    <string>$null</string>
    <dict>
      <key>$class</key><dict><key>CF$UID</key><integer>3</integer></dict>
      <key>name</key><dict><key>CF$UID</key><integer>2</integer></dict>
      <key>count</key><integer>12</integer>
      <key>flag</key><true/>
    </dict>
    <dict><key>NS.string</key><string>mutable</string>
      <key>$class</key><dict><key>CF$UID</key><integer>4</integer></dict></dict>
    <dict><key>$classname</key><string>Sample</string>
      <key>$classes</key><array><string>Sample</string><string>NSObject</string></array></dict>
    <dict><key>$classname</key><string>NSMutableString</string>
      <key>$classes</key><array><string>NSMutableString</string><string>NSString</string><string>NSObject</string></array></dict>
  </array>
</dict></plist>)";
    NSError error;
    auto coder = NSKeyedUnarchiver::unarchiverForReadingData(NSDataFromString(xml), &error);
    ASSERT_TRUE(coder) << error.localizedDescription();
    // The root's class name is read from the "$classname" of object 3.
    EXPECT_EQ(NSKeyedUnarchiverTestAccess::rootClassName(*coder), "Sample");
    EXPECT_EQ(coder->decodeInt32ForKey("count"), 12);
    EXPECT_TRUE(coder->decodeBoolForKey("flag"));
    EXPECT_EQ(coder->decodeObjectForKey<std::string>("name"), "mutable");
    EXPECT_TRUE(coder->containsValueForKey("name"));
    // The root has no "when" key at all.
    EXPECT_FALSE(coder->containsValueForKey("when"));
    EXPECT_FALSE(coder->decodeObjectForKey<NSDate>("when"));
    EXPECT_EQ(coder->decodeInt32ForKey("absent"), 0);
    EXPECT_FALSE(coder->decodeBoolForKey("absent"));
    // Missing keys are not errors, so the coder stays usable.
    EXPECT_FALSE(coder->failed());
}

TEST(KeyedArchive, FileRoundTripAndRootOfAnotherClass)
{
    TemporaryHome home;
    std::string path = home.path() + "/sample.plist";
    // Uses the changed sample so that unset and negative values also go through a file.
    ASSERT_TRUE(NSKeyedArchiver::archiveRootObject(changedSample(), path));
    auto back = NSKeyedUnarchiver::unarchiveObjectWithFile<Sample>(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == changedSample());

    NSError error;
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithFile<Sample>(home.path() + "/missing.plist", &error));
    // A missing file is reported with the file error code, not as a corrupt archive.
    EXPECT_EQ(error.code, NSFileNoSuchFileError);
    // The folder does not exist and writing must fail.
    EXPECT_FALSE(NSKeyedArchiver::archiveRootObject(Sample(), home.path() + "/no/such/folder/x.plist"));

    // Other's archive names the class "Other", so decoding it as a Sample is refused as corrupt.
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData<Sample>(archived(Other()), &error));
    EXPECT_EQ(error.code, NSCoderReadCorruptError);
}

namespace {

// A valid archive of Sample, changed in its property-list form.
NSData mutated(const std::function<void(plist_t archive, plist_t objects, plist_t sample)>& change)
{
    // Parses a good binary archive of the default Sample and hands change the top-level
    // dictionary, "$objects" and the root object at index 1. The edited tree is then serialized
    // back to binary. Anything of eight bytes or less would be only the header, so that counts as
    // a failure.
    NSData good = archived(Sample());
    plist_t raw = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(good.data()), uint32_t(good.size()), &raw);
    plistio::Node root(raw);
    plist_t objects = plist_dict_get_item(raw, "$objects");
    change(raw, objects, plist_array_get_item(objects, 1));
    auto data = plistio::serialize(raw, NSPropertyListBinaryFormat_v1_0);
    EXPECT_TRUE(data && data->size() > 8);
    return data.value_or(NSData{});
}

// Index of the object a reference key points to. If the key is missing or is not a UID, it falls
// back to 0, the "$null" entry.
uint32_t indexOf(plist_t sample, const char* key)
{
    return uint32_t(plistio::uidValue(plist_dict_get_item(sample, key)).value_or(0));
}

} // namespace

// Each case must fail in NSCocoaErrorDomain with NSCoderReadCorruptError, and its description must
// contain reason. The cases cover bytes that are not a property list, a wrong top-level shape, bad
// root references and values of the wrong kind.
TEST(KeyedArchive, MalformedArchivesFailCleanly)
{
    NSData good = archived(Sample());
    struct Case {
        const char* what;
        const char* reason; // part of the error's description
        NSData data;
    };
    // The trailer case zeroes the last 32 bytes of the binary form, and the half case cuts the
    // data in two.
    std::vector<Case> cases = {
        {"empty", "not a property list", {}},
        {"text", "not a property list", NSDataFromString("hello, world")},
        {"half a binary plist", "not a property list", NSData(good.begin(), good.begin() + long(good.size() / 2))},
        {"trailer of zeros", "not a property list", [&] { NSData d = good; std::fill(d.end() - 32, d.end(), 0); return d; }()},
        {"broken XML", "not a property list", NSDataFromString("<?xml version=\"1.0\"?><plist><dict><key>$archiver</key>")},
        {"an array", "not a dictionary", NSDataFromString("<plist version=\"1.0\"><array><string>$null</string></array></plist>")},
        {"another archiver", "$archiver", mutated([](plist_t a, plist_t, plist_t) {
             // The top-level keys are right but the archiver name is another one.
             plist_dict_set_item(a, "$archiver", plist_new_string("NSArchiver"));
         })},
        {"no version", "$version", mutated([](plist_t a, plist_t, plist_t) { plist_dict_remove_item(a, "$version"); })},
        {"no $null first", "$null", mutated([](plist_t, plist_t o, plist_t) { plist_array_set_item(o, plist_new_string("x"), 0); })},
        {"no objects", "$objects", mutated([](plist_t a, plist_t, plist_t) { plist_dict_remove_item(a, "$objects"); })},
        {"root past the objects", "root reference", mutated([](plist_t a, plist_t, plist_t) {
             // Index 999 lies past the end of "$objects".
             plist_dict_set_item(plist_dict_get_item(a, "$top"), "root", plist_new_uid(999));
         })},
        {"root is $null", "root reference", mutated([](plist_t a, plist_t, plist_t) {
             // Index 0 is "$null", which cannot be the root.
             plist_dict_set_item(plist_dict_get_item(a, "$top"), "root", plist_new_uid(0));
         })},
        {"root is no reference", "root reference", mutated([](plist_t a, plist_t, plist_t) {
             // A plain integer 1 is not a UID, even though it has the root's index.
             plist_dict_set_item(plist_dict_get_item(a, "$top"), "root", plist_new_uint(1));
         })},
        {"root without class", "no class", mutated([](plist_t, plist_t, plist_t s) { plist_dict_remove_item(s, "$class"); })},
        {"root class is the root", "no class", mutated([](plist_t, plist_t, plist_t s) {
             // The class reference points at the root instance itself rather than at a class
             // description.
             plist_dict_set_item(s, "$class", plist_new_uid(1));
         })},
        {"dangling string", "past the archived", mutated([](plist_t, plist_t, plist_t s) { plist_dict_set_item(s, "name", plist_new_uid(4000)); })},
        {"string refers to the root", "loop", mutated([](plist_t, plist_t, plist_t s) {
             // The name points back at the root, which is still being decoded.
             plist_dict_set_item(s, "name", plist_new_uid(1));
         })},
        {"integer is a string", "not an integer", mutated([](plist_t, plist_t, plist_t s) {
             plist_dict_set_item(s, "count", plist_new_string("7"));
         })},
        {"integer too large", "32-bit", mutated([](plist_t, plist_t, plist_t s) {
             // 2147483648 is one past INT32_MAX, so it fits the property list but not the 32-bit
             // decode.
             plist_dict_set_item(s, "largest", plist_new_uint(uint64_t(INT32_MAX) + 1));
         })},
        {"boolean is a string", "not a boolean", mutated([](plist_t, plist_t, plist_t s) {
             plist_dict_set_item(s, "flag", plist_new_string("YES"));
         })},
        {"string is inline", "not an object reference", mutated([](plist_t, plist_t, plist_t s) {
             plist_dict_set_item(s, "name", plist_new_string("inline"));
         })},
        {"date is a string", "not a date", mutated([](plist_t, plist_t, plist_t s) {
             // Points "when" at the string object that "name" refers to.
             plist_dict_set_item(s, "when", plist_new_uid(indexOf(s, "name")));
         })},
        {"string is a date", "not a string", mutated([](plist_t, plist_t, plist_t s) {
             // The reverse: "name" points at the date object.
             plist_dict_set_item(s, "name", plist_new_uid(indexOf(s, "when")));
         })},
        {"date without time", "not a date", mutated([](plist_t, plist_t o, plist_t s) {
             // The date object loses its only value.
             plist_dict_remove_item(plist_array_get_item(o, indexOf(s, "when")), "NS.time");
         })},
        {"dictionary with fewer values than keys", "not a dictionary", mutated([](plist_t, plist_t o, plist_t s) {
             // Dropping the first value leaves two values for three keys.
             plist_array_remove_item(plist_dict_get_item(plist_array_get_item(o, indexOf(s, "follows")), "NS.objects"), 0);
         })},
        {"dictionary that contains itself", "not a string key with a boolean", mutated([](plist_t, plist_t o, plist_t s) {
             uint32_t self = indexOf(s, "follows");
             // The first value refers to the dictionary's own index.
             plist_array_set_item(plist_dict_get_item(plist_array_get_item(o, self), "NS.objects"), plist_new_uid(self), 0);
         })},
        {"dictionary key is a boolean", "not a string key with a boolean", mutated([](plist_t, plist_t o, plist_t s) {
             plist_t follows = plist_array_get_item(o, indexOf(s, "follows"));
             plist_t values = plist_dict_get_item(follows, "NS.objects");
             // The first key becomes a copy of the first value's reference, so it points at a
             // boolean object.
             plist_array_set_item(plist_dict_get_item(follows, "NS.keys"), plist_copy(plist_array_get_item(values, 0)), 0);
         })},
        {"dictionary value past the objects", "past the archived", mutated([](plist_t, plist_t o, plist_t s) {
             // Index 77777 is replaced into the second value, past the end of "$objects".
             plist_array_set_item(plist_dict_get_item(plist_array_get_item(o, indexOf(s, "follows")), "NS.objects"),
                 plist_new_uid(77777), 1);
         })},
        {"dictionary is a date", "not a dictionary", mutated([](plist_t, plist_t, plist_t s) {
             // Points "follows" at the date object.
             plist_dict_set_item(s, "follows", plist_new_uid(indexOf(s, "when")));
         })},
    };
    for (const Case& c : cases) {
        NSError error;
        EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData<Sample>(c.data, &error)) << c.what;
        EXPECT_EQ(error.domain, NSCocoaErrorDomain) << c.what;
        EXPECT_EQ(error.code, NSCoderReadCorruptError) << c.what;
        EXPECT_NE(error.localizedDescription().find(c.reason), std::string::npos)
            << c.what << ": " << error.localizedDescription();
    }
}

// Replaces one to four random bytes after the eight-byte header in 3000 copies of a good archive.
// The fixed seed makes each run damage the same bytes.
TEST(KeyedArchive, DamagedBytesNeverCrashTheReader)
{
    NSData good = archived(Sample());
    std::mt19937 random(20250602);
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        NSData bytes = good;
        int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i)
            bytes[8 + random() % (bytes.size() - 8)] = uint8_t(random());
        if (NSKeyedUnarchiver::unarchiveObjectWithData<Sample>(bytes))
            ++decoded;
    }
    // Some damage lands in values and still decodes; the point is that
    // nothing crashed, threw or read out of bounds on the way.
    EXPECT_LT(decoded, 3000);
}

namespace {

// Objects inside objects: a holder with a part under two keys (the same
// part) and an optional second part.
struct Part : NSObject, NSCoding {
    static constexpr const char* kClassName = "Part";
    // Encoded as a double, so the nested-failure cases can check that a text weight is rejected.
    double weight = 0;
    std::optional<std::string> label;
    // Nested part of the same type; a null inner is left out of the archive entirely.
    std::shared_ptr<Part> inner;

    std::vector<std::string> classHierarchyForCoder() const override { return { kClassName, "NSObject" }; }
    void encodeWithCoder(NSKeyedArchiver& c) const override
    {
        c.encodeDoubleForKey(weight, "weight");
        c.encodeObjectForKey(label, "label");
        // Leaving the key out makes decodeObjectOfClassForKey return null on the way back.
        if (inner)
            c.encodeObjectForKey(*inner, "inner");
    }
    // Builds a P, so subclasses read the same keys into their own type.
    template <class P>
    static std::shared_ptr<P> read(NSKeyedUnarchiver& c)
    {
        auto part = std::make_shared<P>();
        part->weight = c.decodeDoubleForKey("weight");
        part->label = c.decodeObjectForKey<std::string>("label");
        // The nested part is read as a Part, and a class-name mapping on the coder can change its
        // type.
        part->inner = c.decodeObjectOfClassForKey<Part>("inner");
        return part;
    }
    static std::shared_ptr<Part> initWithCoder(NSKeyedUnarchiver& c) { return read<Part>(c); }
};

// What a reader may ask Part objects to be read as.
struct SpecialPart : Part {
    static constexpr const char* kClassName = "SpecialPart";
    static std::shared_ptr<SpecialPart> initWithCoder(NSKeyedUnarchiver& c) { return read<SpecialPart>(c); }
};

// Not derived from Part, so reading Part objects as it must fail with "not a Part".
struct Unrelated : NSObject {
    static constexpr const char* kClassName = "Unrelated";
    static std::shared_ptr<Unrelated> initWithCoder(NSKeyedUnarchiver&) { return std::make_shared<Unrelated>(); }
};

struct Holder : NSObject, NSCoding {
    static constexpr const char* kClassName = "Holder";
    // Both are dereferenced when encoding, so both must be non-null before archiving.
    std::shared_ptr<Part> first, again;
    std::int32_t count = 0;

    std::vector<std::string> classHierarchyForCoder() const override { return { kClassName, "NSObject" }; }
    void encodeWithCoder(NSKeyedArchiver& c) const override
    {
        c.encodeObjectForKey(*first, "first");
        c.encodeObjectForKey(*again, "again");
        c.encodeInt32ForKey(count, "count");
    }
    static std::shared_ptr<Holder> initWithCoder(NSKeyedUnarchiver& c)
    {
        auto holder = std::make_shared<Holder>();
        holder->first = c.decodeObjectOfClassForKey<Part>("first");
        holder->again = c.decodeObjectOfClassForKey<Part>("again");
        holder->count = c.decodeInt32ForKey("count");
        return holder;
    }
};

// again is the same pointer as first, so one Part is archived under two keys. Its inner part has
// weight -1 and neither a label nor an inner part.
NSData archivedHolder()
{
    Holder holder;
    holder.first = std::make_shared<Part>();
    holder.first->weight = 2.5;
    holder.first->label = "outer";
    holder.first->inner = std::make_shared<Part>();
    holder.first->inner->weight = -1;
    holder.again = holder.first;
    holder.count = 3;
    return archived(holder);
}

} // namespace

TEST(KeyedArchive, NestedObjectsRoundTripAndSharedOnesStayShared)
{
    auto coder = NSKeyedUnarchiver::unarchiverForReadingData(archivedHolder());
    ASSERT_TRUE(coder);
    auto holder = coder->decodeRootObjectOfClass<Holder>();
    ASSERT_TRUE(holder) << coder->error()->localizedDescription();
    ASSERT_TRUE(holder->first);
    EXPECT_EQ(holder->first->weight, 2.5);
    EXPECT_EQ(holder->first->label, "outer");
    ASSERT_TRUE(holder->first->inner);
    EXPECT_EQ(holder->first->inner->weight, -1);
    EXPECT_FALSE(holder->first->inner->label);
    EXPECT_FALSE(holder->first->inner->inner);
    // Pointer equality shows that the object referenced twice was decoded once and shared.
    EXPECT_EQ(holder->again, holder->first);
    EXPECT_EQ(holder->count, 3);
    // Without a mapping, parts come back as plain Part.
    EXPECT_FALSE(dynamic_cast<SpecialPart*>(holder->first.get()));
}

TEST(KeyedArchive, AMappedClassNameReadsItsObjectsAsTheMappedClass)
{
    auto coder = NSKeyedUnarchiver::unarchiverForReadingData(archivedHolder());
    ASSERT_TRUE(coder);
    // Objects archived with the class name "Part" will be built by SpecialPart::initWithCoder.
    coder->setClassForClassName(NSKeyedUnarchiver::classOf<SpecialPart>(), "Part");
    auto holder = coder->decodeRootObjectOfClass<Holder>();
    ASSERT_TRUE(holder) << coder->error()->localizedDescription();
    // Every Part, nested ones too, is now a SpecialPart with the same values.
    auto special = std::dynamic_pointer_cast<SpecialPart>(holder->first);
    ASSERT_TRUE(special);
    EXPECT_EQ(special->weight, 2.5);
    EXPECT_EQ(special->label, "outer");
    EXPECT_TRUE(std::dynamic_pointer_cast<SpecialPart>(special->inner));

    // The root's class can be mapped as well.
    auto rootCoder = NSKeyedUnarchiver::unarchiverForReadingData(archived(*holder->first));
    ASSERT_TRUE(rootCoder);
    rootCoder->setClassForClassName(NSKeyedUnarchiver::classOf<SpecialPart>(), "Part");
    EXPECT_TRUE(std::dynamic_pointer_cast<SpecialPart>(rootCoder->decodeRootObjectOfClass<Part>()));
}

TEST(KeyedArchive, NestedObjectsThatCannotBeReadFailTheWholeRead)
{
    // Finds the Part that the holder's "first" key refers to.
    auto partOf = [](plist_t objects, plist_t holder) {
        return plist_array_get_item(objects, uint32_t(plistio::uidValue(plist_dict_get_item(holder, "first")).value_or(0)));
    };
    // Works like mutated, but on a Holder archive, and passes "$objects" and the holder at index
    // 1.
    auto holderMutated = [&](const std::function<void(plist_t objects, plist_t holder)>& change) {
        NSData good = archivedHolder();
        plist_t raw = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(good.data()), uint32_t(good.size()), &raw);
        plistio::Node root(raw);
        plist_t objects = plist_dict_get_item(raw, "$objects");
        change(objects, plist_array_get_item(objects, 1));
        return plistio::serialize(raw, NSPropertyListBinaryFormat_v1_0).value_or(NSData {});
    };
    struct Case {
        const char* what;
        const char* reason;
        NSData data;
        bool mapToUnrelated = false;
    };
    std::vector<Case> cases = {
        { "a part that holds its holder", "loop", holderMutated([&](plist_t objects, plist_t holder) {
              // The part's inner points back at the holder, index 1, which is still being decoded.
              plist_dict_set_item(partOf(objects, holder), "inner", plist_new_uid(1));
          }) },
        { "a part that holds itself", "loop", holderMutated([&](plist_t objects, plist_t holder) {
              plist_t part = partOf(objects, holder);
              // The part's inner gets the same reference as the holder's first, which is the part
              // itself.
              plist_dict_set_item(part, "inner", plist_copy(plist_dict_get_item(holder, "first")));
          }) },
        { "a part that is a string", "not a Part", holderMutated([&](plist_t objects, plist_t holder) {
              // "again" now points at the part's label string instead of a Part.
              plist_dict_set_item(holder, "again", plist_copy(plist_dict_get_item(partOf(objects, holder), "label")));
          }) },
        { "a part whose weight is text", "not a number", holderMutated([&](plist_t objects, plist_t holder) {
              // A string where decodeDoubleForKey expects a number.
              plist_dict_set_item(partOf(objects, holder), "weight", plist_new_string("heavy"));
          }) },
        { "a part past the objects", "past the archived", holderMutated([](plist_t, plist_t holder) {
              // Index 9999 lies past the end of "$objects".
              plist_dict_set_item(holder, "again", plist_new_uid(9999));
          }) },
        { "parts read as a class that is not a Part", "not a Part", archivedHolder(), true },
    };
    // The coder opens without error in every case; the failure only shows when the root is
    // decoded.
    for (const Case& c : cases) {
        auto coder = NSKeyedUnarchiver::unarchiverForReadingData(c.data);
        ASSERT_TRUE(coder) << c.what;
        if (c.mapToUnrelated)
            coder->setClassForClassName(NSKeyedUnarchiver::classOf<Unrelated>(), "Part");
        // A failure anywhere in the nested objects makes the whole root decode return nothing and
        // leaves the error on the coder.
        EXPECT_FALSE(coder->decodeRootObjectOfClass<Holder>()) << c.what;
        ASSERT_TRUE(coder->error()) << c.what;
        EXPECT_EQ(coder->error()->code, NSCoderReadCorruptError) << c.what;
        EXPECT_NE(coder->error()->localizedDescription().find(c.reason), std::string::npos)
            << c.what << ": " << coder->error()->localizedDescription();
    }
}
