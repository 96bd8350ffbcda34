// Linked into every test program that sets text: before any test runs, each
// face the alias file names must be installed. A missing one would set text
// in some other face, shift every measurement and drop font rows from the
// settings (the condensed faces of fonts-dejavu-extra have been missed
// before), so the program stops at once, with status 1 and one message
// naming each.

#include "Platform/Foundation/NSBundle.h"
#include "Platform/Render/Fonts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One rule of an alias file: the name it stands for (empty for a rule that
// adds a fallback to every request) and the family it sets that in.
struct AliasRule {
    std::string name;
    std::string family;
};

// The text of the first <string> after `from` up to `end`; empty when none.
std::string firstString(const std::string& text, size_t from, size_t end)
{
    static const std::string open = "<string>", close = "</string>";
    size_t start = text.find(open, from);
    if (start == std::string::npos || start >= end)
        return "";
    start += open.size();
    size_t stop = text.find(close, start);
    return stop == std::string::npos || stop > end ? "" : text.substr(start, stop - start);
}

std::vector<AliasRule> aliasRules(const std::string& text)
{
    std::vector<AliasRule> rules;
    for (size_t at = text.find("<match"); at != std::string::npos; at = text.find("<match", at + 1)) {
        size_t end = text.find("</match>", at);
        if (end == std::string::npos)
            break;
        size_t test = text.find("<test name=\"family\"", at), edit = text.find("<edit name=\"family\"", at);
        if (edit >= end)
            continue;
        rules.push_back({ test < end ? firstString(text, test, end) : "", firstString(text, edit, end) });
    }
    return rules;
}

bool sameFamily(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// One line for each face that is not installed; empty when all are.
std::string missingFaces()
{
    std::ostringstream missing;
    auto folder = std::filesystem::path(NSBundle::mainBundle().resourcePath()) / "fonts";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".conf")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        for (const AliasRule& rule : aliasRules(text.str())) {
            bool installed = rule.name.empty() ? sameFamily(RenderFonts::resolvedFamily(rule.family), rule.family)
                                               : RenderFonts::isAliasedAndInstalled(rule.name);
            if (installed)
                continue;
            missing << "  " << (rule.name.empty() ? "the fallback" : rule.name) << " is set in \"" << rule.family
                    << "\", which is not installed (fontconfig gives \""
                    << RenderFonts::resolvedFamily(rule.name.empty() ? rule.family : rule.name) << "\")\n";
        }
    }
    if (ec)
        return "  the alias folder " + folder.string() + " cannot be read: " + ec.message() + "\n";
    return missing.str();
}

class InstalledFaces : public testing::Environment {
public:
    void SetUp() override
    {
        std::string missing = missingFaces();
        if (missing.empty())
            return;
        std::fprintf(stderr,
            "Font faces the application uses are missing, so no test here can hold:\n%s"
            "Run scripts/deps.sh to install them; scripts/check-deps names the package of each family.\n",
            missing.c_str());
        // Stopped rather than failed: after a failure here GoogleTest marks
        // every test skipped, and CTest counts skipped tests as passing.
        std::exit(1);
    }
};

[[maybe_unused]] testing::Environment* const kInstalledFaces = testing::AddGlobalTestEnvironment(new InstalledFaces);

} // namespace
