/*
 * Three-way comparison results as the ints -1, 0 and 1.
 */
#pragma once

enum NSComparisonResult : int {
    NSOrderedAscending = -1,
    NSOrderedSame = 0,
    NSOrderedDescending = 1,
};
