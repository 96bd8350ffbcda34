/*
 * Checks the shared resource manager and the associative-object helpers. Two requests for the
 * shared instance must return one object and cause one load. Its seven row images must be stored
 * as sliced copies with fixed caps, and any other name must return null. The helper tests store
 * values on objects under string keys. They check that a lookup creates no dictionary, that a
 * later store under a key replaces the earlier one, that objects do not share dictionaries, and
 * that stored values are released with their object.
 */
#include "Classes/Core/CCFoundation.h"
#include "Classes/Core/ResourceMgr.h"
#include "Platform/Foundation/NSIndexPath.h"
#include "Platform/UIKit/UIImage.h"
#include "support/AppTestAccess.h"

#include <gtest/gtest.h>

namespace {

TEST(ResourceMgr, OneCacheOfTheSevenRowImagesLoadedOnce)
{
    const int loadsBefore = ResourceMgrTestAccess::loadCount();
    auto first = ResourceMgr::shareInstance();
    auto second = ResourceMgr::shareInstance();
    ASSERT_EQ(first, second);
    // One load across two calls shows that later calls reuse the first instance instead of
    // reloading.
    EXPECT_EQ(ResourceMgrTestAccess::loadCount(), loadsBefore + 1);

    const char* names[] = { "t1_task_locked", "t1_task_locked_yellow", "t1_task_locked_red", "t1_task_default",
        "t1_task_default_yellow", "t1_task_default_red", "t1_task_inside_black" };
    ASSERT_EQ(first->data().size(), 7u);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto image = first->imageNamed(name);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->capInsets(), UIEdgeInsetsMake(10, 20, 10, 20));
        // The cached copy is the sliced one, not the plain bundle image.
        EXPECT_NE(image, UIImage::imageNamed(name));
    }
    // Names outside the seven give null, even when a bundle image with that name exists.
    EXPECT_EQ(first->imageNamed("t1_task_default_blue"), nullptr);
    EXPECT_EQ(first->imageNamed("alert-window"), nullptr);
}

TEST(CCFoundation, LooksUpWithoutCreatingAndKeepsTheLastStore)
{
    auto object = std::make_shared<NSObject>();
    // A lookup on a fresh object must not create its dictionary as a side effect.
    EXPECT_FALSE(associativeObjectForKey(*object, "indexPath").has_value());
    EXPECT_FALSE(hasAssociativeDictionary(*object));

    setAssociativeObject(*object, NSIndexPath::indexPathForRow(1, 0), "indexPath");
    setAssociativeObject(*object, NSIndexPath::indexPathForRow(4, 2), "indexPath");
    setAssociativeObject(*object, std::string("other"), "name");
    EXPECT_TRUE(hasAssociativeDictionary(*object));

    auto stored = associativeObjectForKey(*object, "indexPath");
    auto* path = std::any_cast<NSIndexPath>(&stored);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->row, 4);
    EXPECT_EQ(path->section, 2);
    EXPECT_EQ(std::any_cast<std::string>(associativeObjectForKey(*object, "name")), "other");
    EXPECT_FALSE(associativeObjectForKey(*object, "missing").has_value());

    // Each object has its own dictionary.
    auto another = std::make_shared<NSObject>();
    EXPECT_FALSE(associativeObjectForKey(*another, "indexPath").has_value());
}

TEST(CCFoundation, ValuesGoWithTheObject)
{
    auto value = std::make_shared<int>(7);
    std::weak_ptr<int> watch = value;
    {
        auto object = std::make_shared<NSObject>();
        // The only strong reference moves into the object, so the value's lifetime follows the
        // object's; once the scope ends, the weak pointer expires.
        setAssociativeObject(*object, std::move(value), "held");
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

} // namespace
