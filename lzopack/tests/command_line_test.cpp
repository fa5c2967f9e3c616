#include "command_line.h"
#include "testsupport/test_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace harpwell {
namespace {

struct SplitCase
{
    const char *name;
    std::string line;
    std::vector<std::string> arguments;
};

void PrintTo(const SplitCase &c, std::ostream *out)
{
    *out << c.name;
}

class SplitCommandLine : public testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitCommandLine, FollowsTheConsoleConvention)
{
    EXPECT_EQ(splitCommandLine(GetParam().line), GetParam().arguments);
}

const SplitCase splitCases[] = {
    {"Empty", "", {}},
    {"OnlyBlanks", "  \t ", {}},
    {"ProgramAlone", "lzopack", {"lzopack"}},
    {"RunsOfBlanksAndTabs", "  lzopack \t in.bin   out.lzo  ", {"lzopack", "in.bin", "out.lzo"}},
    {"ControlCharactersSeparate", "lzopack\x01in.bin\x1fout\x7f", {"lzopack", "in.bin", "out"}},
    {"QuotedBlanksBelong", "lzopack \"a b\tc\"", {"lzopack", "a b\tc"}},
    {"QuotesJoinWithTheirNeighbours", "lzopack x\"a b\"y", {"lzopack", "xa by"}},
    {"EmptyQuotesAreAnArgument", "lzopack \"\" \"\"", {"lzopack", "", ""}},
    {"UnclosedQuoteRunsToTheEnd", "lzopack \"a b", {"lzopack", "a b"}},
    {"QuoteAfterTheClosingOneIsLiteral", "lzopack \"a\"\"b\"", {"lzopack", "a\"b"}},
    // After that literal quote the stretch is over: the blank separates, and "c" opens a new one.
    {"LiteralQuoteLeavesTheStretchClosed", "lzopack \"a\"\"b c\"", {"lzopack", "a\"b", "c"}},
    {"TripleQuoteOutside", "lzopack \"\"\"", {"lzopack", "\""}},
    {"BackslashesAloneAreLiteral",
     "lzopack C:\\music\\a.vgm \\\\server\\share\\",
     {"lzopack", "C:\\music\\a.vgm", "\\\\server\\share\\"}},
    {"OddBackslashesEscapeAQuote", "lzopack a\\\"b", {"lzopack", "a\"b"}},
    {"ThreeBackslashesAndAQuote", "lzopack a\\\\\\\"b", {"lzopack", "a\\\"b"}},
    {"EvenBackslashesThenAnOpeningQuote", "lzopack a\\\\\"b c\"", {"lzopack", "a\\b c"}},
    {"EvenBackslashesThenAClosingQuote", "lzopack \"C:\\dir\\\\\" next", {"lzopack", "C:\\dir\\", "next"}},
    // The quote after the backslashes is not directly after the closing one, so it opens a new stretch.
    {"BackslashesBetweenTwoQuotes", "lzopack \"a\"\\\\\"b c\"", {"lzopack", "a\\b c"}},
    {"EscapedQuoteInsideQuotes", "lzopack \"a \\\" b\"", {"lzopack", "a \" b"}},
    {"WildcardsStayAsTheyAre", "lzopack *.vgm out?.lzo", {"lzopack", "*.vgm", "out?.lzo"}},
    {"QuotedProgramPath", "\"C:\\Program Files\\lzopack.exe\" a", {"C:\\Program Files\\lzopack.exe", "a"}},
};

INSTANTIATE_TEST_SUITE_P(Lines, SplitCommandLine, testing::ValuesIn(splitCases), test::CaseName());

} // namespace
} // namespace harpwell
