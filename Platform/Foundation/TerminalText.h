#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Outside input (a URL, an argument, a file name, a service's message) as it
// may be printed to a terminal: control characters, the characters that
// reorder text and bytes that are not UTF-8 are written as escapes (\e, \x9b,
// \u202e, \\), so that the text cannot move the cursor, retitle the window
// or hide what follows; longer than `maxBytes`, it is cut and says so.
std::string printableText(std::string_view text, size_t maxBytes = 256);
