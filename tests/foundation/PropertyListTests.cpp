/*
 * Checks the property-list layer from three sides. plistio::parse must refuse input nested or
 * linked so deeply that reading or copying it out would run away. The typed readers must return
 * empty when a node has another type. PropertyListDictionary must round-trip typed entries through
 * both the binary and the XML format, and must refuse a list whose root is not a dictionary.
 * Binary inputs are assembled by hand with binaryList and arrayOf, so that cycles, dangling
 * references and shared subtrees can be written directly. Every refused input must report
 * NSFileReadCorruptFileError.
 */
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListDictionary.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A binary property list made byte by byte: `objects` are encoded objects,
// references are 4 bytes wide, object 0 is the top.
NSData binaryList(const std::vector<NSData>& objects)
{
    // The header is eight bytes and the objects follow it, so the first object's offset is 8.
    NSData out = NSDataFromString("bplist00");
    std::vector<std::uint32_t> offsets;
    for (const auto& object : objects) {
        // Each object's start is recorded before it is appended. These offsets become the offset
        // table in object order, so an object's index in `objects` is its reference number.
        offsets.push_back(std::uint32_t(out.size()));
        out.insert(out.end(), object.begin(), object.end());
    }
    // Writes value big-endian in width bytes: put(0x0102, 4) appends 00 00 01 02.
    auto put = [&](std::uint64_t value, int width) {
        for (int i = width - 1; i >= 0; --i)
            out.push_back(std::uint8_t(value >> (8 * i)));
    };
    // The offset table starts right after the last object, and the trailer's last field points
    // here.
    std::uint64_t table = out.size();
    for (auto offset : offsets)
        put(offset, 4);
    // The 32-byte trailer: six zero bytes, the two width bytes, then the object count, the top
    // object's index (0) and the table's offset, eight bytes each.
    out.insert(out.end(), 6, 0);
    out.push_back(4); // offset width
    out.push_back(4); // reference width
    put(objects.size(), 8);
    put(0, 8);
    put(table, 8);
    return out;
}

// Encodes an array whose elements are 4-byte references, the width binaryList declares. With fewer
// than 15 elements the count fits in the marker byte's low four bits, so {1} gives A1 00 00 00 01.
NSData arrayOf(const std::vector<std::uint32_t>& references)
{
    NSData object;
    if (references.size() < 15) {
        object.push_back(std::uint8_t(0xA0 | references.size()));
    } else {
        // From 15 elements up, the low bits are all ones and the count follows as a separate
        // integer object. Here 0x12 marks an integer of 2^2 = 4 bytes. The 16-element shared-leaf
        // case takes this path.
        object.push_back(0xAF);
        object.push_back(0x12);
        for (int i = 3; i >= 0; --i)
            object.push_back(std::uint8_t(references.size() >> (8 * i)));
    }
    // Each reference is written big-endian in 4 bytes.
    for (auto reference : references)
        for (int i = 3; i >= 0; --i)
            object.push_back(std::uint8_t(reference >> (8 * i)));
    return object;
}

const NSData kLeaf = {0x51, 'x'}; // the one-character string "x"

// Arrays each holding the next, down to one string.
NSData nestedBinary(std::uint32_t depth)
{
    // Object i references only object i + 1, so depth 2 gives [["x"]] with the string at index 2,
    // and there are depth + 1 objects in all.
    std::vector<NSData> objects;
    for (std::uint32_t i = 0; i < depth; ++i)
        objects.push_back(arrayOf({i + 1}));
    objects.push_back(kLeaf);
    return binaryList(objects);
}

// The leading comment holds an <array> tag that is not an element, so the list's real depth stays
// exactly depth.
std::string nestedXML(int depth)
{
    std::string text = "<?xml version=\"1.0\"?><!-- <array> in a comment --><plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i)
        text += "<array><true/>";
    for (int i = 0; i < depth; ++i)
        text += "</array>";
    return text + "</plist>";
}

} // namespace

// Each case must be accepted or refused as marked. Between them, the cases put the accepted limit
// above 100 and below 300 levels for XML, and above 100 and below 100000 for binary. The cycles,
// the reference to object 7 in a one-object list and the doubling chain are refused even though
// each is only a few bytes long.
TEST(PropertyList, NestingThatWouldExhaustTheStackIsRefused)
{
    struct Case {
        const char* what;
        std::function<NSData()> make;
        bool accepted;
    };
    std::vector<Case> cases = {
        {"XML nested 100 deep", [] { return NSDataFromString(nestedXML(100)); }, true},
        {"XML nested 300 deep", [] { return NSDataFromString(nestedXML(300)); }, false},
        {"XML nested 100000 deep", [] { return NSDataFromString(nestedXML(100000)); }, false},
        {"binary nested 100 deep", [] { return nestedBinary(100); }, true},
        {"binary nested 100000 deep", [] { return nestedBinary(100000); }, false},
        {"binary array holding itself", [] { return binaryList({arrayOf({0})}); }, false},
        {"binary cycle through two arrays", [] { return binaryList({arrayOf({1}), arrayOf({2, 0}), kLeaf}); }, false},
        {"binary reference past the objects", [] { return binaryList({arrayOf({7})}); }, false},
        {"binary shared leaf, small", [] { return binaryList({arrayOf({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), kLeaf}); },
            true},
        // 40 arrays of the next one twice: a trillion values once copied out.
        {"binary doubling at every level", [] {
             // The depth here is only 40, below the 100 binary levels accepted above, so this
             // refusal cannot rest on depth alone. The 16 shared references in the small case,
             // which is accepted, show that sharing by itself is allowed.
             std::vector<NSData> objects;
             for (std::uint32_t i = 0; i < 40; ++i)
                 objects.push_back(arrayOf({i + 1, i + 1}));
             objects.push_back(kLeaf);
             return binaryList(objects);
         }, false},
    };
    for (const Case& c : cases) {
        NSError error;
        // parse returns an empty Node when it refuses. The error code is compared only in the
        // refused cases.
        plistio::Node node = plistio::parse(c.make(), &error);
        EXPECT_EQ(bool(node), c.accepted) << c.what;
        if (!c.accepted) {
            EXPECT_EQ(error.code, NSFileReadCorruptFileError) << c.what;
        }
    }
}

// A string node gives its text through stringValue and nothing through any other typed reader, and
// a null node gives nothing. uidValue accepts a dictionary only while CF$UID, holding an unsigned
// integer, is its one entry. A string value, or a second key added beside it, makes the result
// empty.
TEST(PropertyList, TypedReadsOfTheWrongTypeAreEmpty)
{
    plistio::Node text(plist_new_string("7"));
    EXPECT_EQ(plistio::stringValue(text.get()), "7");
    EXPECT_FALSE(plistio::integerValue(text.get()));
    EXPECT_FALSE(plistio::boolValue(text.get()));
    EXPECT_FALSE(plistio::realValue(text.get()));
    EXPECT_FALSE(plistio::uidValue(text.get()));
    EXPECT_FALSE(plistio::stringValue(nullptr));
    plistio::Node notReference(plist_new_dict());
    plist_dict_set_item(notReference.get(), "CF$UID", plist_new_string("1"));
    EXPECT_FALSE(plistio::uidValue(notReference.get()));
    plist_dict_set_item(notReference.get(), "CF$UID", plist_new_uint(3));
    EXPECT_EQ(plistio::uidValue(notReference.get()), 3u);
    plist_dict_set_item(notReference.get(), "other", plist_new_uint(3));
    EXPECT_FALSE(plistio::uidValue(notReference.get()));
}

// Builds a nested dictionary through the typed setters, then reads it back both through
// PropertyListDictionary and as a raw list, once for binary output and once for XML. dataEntries
// gives only the data-typed entries, so Label, a string, is absent from the expected map while the
// empty data value is kept.
TEST(PropertyList, DictionaryWrittenByTypedKeysReadsBackInBothFormats)
{
    PropertyListDictionary hashes;
    hashes.setData("Item", NSDataFromString("\x01\x02"));
    hashes.setData("Empty", NSData());
    hashes.setString("Label", "not data");
    PropertyListDictionary root;
    root.setString("Type", "SQLite");
    root.setInteger("Version", 3);
    // A single empty string, so the raw read at the end checks that an empty element survives each
    // format.
    root.setStrings("Identifiers", { "" });
    root.setDictionary("Hashes", std::move(hashes));
    for (auto format : { NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0 }) {
        auto bytes = root.data(format);
        ASSERT_TRUE(bytes);
        // With nullptr for the error, a failure here is reported by ASSERT_TRUE alone.
        auto read = PropertyListDictionary::fromData(*bytes, nullptr);
        ASSERT_TRUE(read);
        EXPECT_FALSE(read->dictionaryForKey("Type")); // a string, not a dictionary
        EXPECT_FALSE(read->dictionaryForKey("Missing"));
        auto readHashes = read->dictionaryForKey("Hashes");
        ASSERT_TRUE(readHashes);
        std::map<std::string, NSData> expected { { "Empty", NSData() }, { "Item", NSDataFromString("\x01\x02") } };
        EXPECT_EQ(readHashes->dataEntries(), expected);
        // The raw list holds the other entries with their types.
        plistio::Node raw = plistio::parse(*bytes, nullptr);
        EXPECT_EQ(plistio::stringValue(plist_dict_get_item(raw.get(), "Type")), "SQLite");
        EXPECT_EQ(plistio::integerValue(plist_dict_get_item(raw.get(), "Version")), 3u);
        EXPECT_EQ(plistio::stringValue(plist_array_get_item(plist_dict_get_item(raw.get(), "Identifiers"), 0)), "");
    }
}

// fromData must fail with NSFileReadCorruptFileError in three cases: a valid binary list whose
// root is an array, text that is not a list at all, and empty input.
TEST(PropertyList, DictionaryRefusesAListWithAnotherRoot)
{
    plistio::Node array(plist_new_array());
    auto bytes = plistio::serialize(array.get(), NSPropertyListBinaryFormat_v1_0);
    ASSERT_TRUE(bytes);
    for (const NSData& input : { *bytes, NSDataFromString("not a list"), NSData() }) {
        NSError error;
        EXPECT_FALSE(PropertyListDictionary::fromData(input, &error));
        EXPECT_EQ(error.code, NSFileReadCorruptFileError);
    }
}
