/*
 * Reads now from the main run loop's clock, so a test's virtual clock moves every date here.
 */
#include "Platform/Foundation/NSDate.h"

NSDate NSDate::date()
{
    return NSDate(NSRunLoop::mainRunLoop().now());
}

NSDate NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval seconds)
{
    return date().dateByAddingTimeInterval(seconds);
}

NSTimeInterval NSDate::timeIntervalSinceNow() const
{
    return _seconds - NSRunLoop::mainRunLoop().now();
}
