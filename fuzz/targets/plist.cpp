// The property-list reader: settings, the bundle's Info and the store's
// metadata come through it, binary or XML.

#include "FuzzTarget.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NSData bytes(data, data + size);
    // Every value read the way the application's readers do.
    if (auto root = plistio::parse(bytes, nullptr))
        plistio::visitAll(root.get(), [](plist_t node) {
            plistio::stringValue(node);
            plistio::integerValue(node);
            plistio::boolValue(node);
            plistio::realValue(node);
            plistio::uidValue(node);
            return true;
        });
    // As the store reads its metadata.
    if (auto dictionary = PropertyListDictionary::fromData(bytes, nullptr)) {
        dictionary->dataEntries();
        if (auto hashes = dictionary->dictionaryForKey("NSStoreModelVersionHashes"))
            hashes->dataEntries();
    }
    return 0;
}
