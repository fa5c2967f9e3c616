/*
 * Pins the exact names both functions give, including the fallback for text that leaves nothing.
 */
#include "testsupport/test_names.h"

#include <gtest/gtest.h>

namespace harpwell::test {
namespace {

TEST(TestName, KeepsLettersAndDigitsAndJoinsTheRestWithOneUnderscore)
{
    EXPECT_EQ(testName("/music/Harbour Lights.vgz"), "music_Harbour_Lights_vgz");
    // The comma and the blank after it form one gap, hence one underscore.
    EXPECT_EQ(testName("byte-order mark, dropped"), "byte_order_mark_dropped");
    EXPECT_EQ(testName("..."), "empty");
    EXPECT_EQ(testName(""), "empty");
}

TEST(SpelledName, KeepsTextsApartThatDifferOnlyInPunctuation)
{
    EXPECT_EQ(spelledName("-0"), "minus_0");
    EXPECT_EQ(spelledName("0"), "0");
    EXPECT_EQ(spelledName("  42\t"), "blank_blank_42_tab");
    EXPECT_EQ(spelledName("app//x.gba"), "app_slash_slash_x_dot_gba");
    // These are the three UTF-8 bytes of one fullwidth digit; none is ASCII, so each is spelled in
    // hex.
    EXPECT_EQ(spelledName("\xef\xbc\x91"), "xEF_xBC_x91");
    EXPECT_EQ(spelledName(""), "empty");
}

} // namespace
} // namespace harpwell::test
