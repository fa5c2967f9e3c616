#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace harpwell::test {

// Names for the cases of parameterised tests, so that CTest lists each case under a name a person
// can read and type. GoogleTest accepts only letters, digits and '_' and fails at start-up when two
// cases of one suite get the same name.

// A label as a test name: letters and digits kept, each run of anything else one '_'
// ("cr lf" -> "cr_lf", "/music/x.vgm" -> "music_x_vgm"); "empty" when nothing is left.
std::string testName(std::string_view label);

// Data as a test name, every character other than a letter or digit spelled out, so that texts
// differing only in punctuation stay apart ("-7" -> "minus_7", " 4." -> "blank_4_dot").
std::string spelledName(std::string_view data);

// The name generator for a table whose cases carry a `name`: testName(case.name).
struct CaseName
{
    template <typename Case> std::string operator()(const ::testing::TestParamInfo<Case> &info) const
    {
        return testName(info.param.name);
    }
};

} // namespace harpwell::test
