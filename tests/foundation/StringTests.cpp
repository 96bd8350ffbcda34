/*
 * Checks NSStringByTrimmingWhitespace on UTF-8 text. Unicode space characters, from the ASCII
 * space and tab to the no-break, ideographic and typographic spaces, are removed at both ends
 * only. Line ends, inner spaces and zero-width format characters stay. A lone invalid byte counts
 * as a character that is not a space, so trimming stops at it.
 */
#include "Platform/Foundation/NSString.h"

#include <gtest/gtest.h>

TEST(StringTrimmingTest, TrimsEveryWhiteSpaceButLineEndsAtBothEndsOnly)
{
    struct Case {
        const char* name;
        std::string text;
        std::string trimmed;
    };
    const Case cases[] = {
        { "ascii space and tab", " \t tea \t", "tea" },
        { "no-break space", "\u00A0tea\u00A0", "tea" },
        { "ideographic space", "\u3000\u3000차\u3000", "차" },
        { "typographic spaces", "\u2002\u2003\u2009tea\u200A\u202F\u205F", "tea" },
        { "ogham space mark", "\u1680tea", "tea" },
        { "inner spaces stay", "\u00A0green\u3000 tea\u00A0", "green\u3000 tea" },
        { "line ends stay", "\ntea\u2028", "\ntea\u2028" },
        { "spaces before a line end go", " \u3000\ntea", "\ntea" },
        { "nothing but white space", " \u00A0\t\u3000", "" },
        { "empty", "", "" },
        // Neither is White_Space: the zero-width space and the no-break
        // zero-width space are format characters.
        { "zero-width characters stay", "\u200Btea\uFEFF", "\u200Btea\uFEFF" },
        { "a broken byte is a character of its own", "\xC3 tea", "\xC3 tea" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(NSStringByTrimmingWhitespace(c.text), c.trimmed) << c.name;
}
