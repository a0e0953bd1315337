/*
 * Pins down how nullable database texts become integers and strings, and which of them throw
 * DatabaseError instead.
 */
#include "DatabaseError.h"
#include "ValueConversion.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueConversion, Integers)
{
    struct Case {
        Value value;
        std::int32_t expected;
    };
    // Surrounding spaces are accepted and a fraction is cut off, not rounded up: 2.5 gives 2.
    const Case good[] = {{"0", 0}, {"-17", -17}, {" 42 ", 42}, {"2147483647", 2147483647}, {"12.0", 12}, {"2.5", 2}};
    for (const auto& c : good)
        EXPECT_EQ(toInt32(c.value), c.expected) << *c.value;
    // 2147483648 is one more than an int32 holds.
    for (const Value& bad : {Value{}, Value{"abc"}, Value{""}, Value{"2147483648"}, Value{"1e99"}})
        EXPECT_THROW(toInt32(bad), DatabaseError) << bad.value_or("<null>");
}

TEST(ValueConversion, TextsAndAnyValues)
{
    EXPECT_EQ(toText(Value{""}), "");
    EXPECT_THROW(toText(std::nullopt), DatabaseError);
    EXPECT_EQ(toTextOrEmpty(std::nullopt), "");
    EXPECT_EQ(toTextOrEmpty(Value{"42"}), "42");
}

} // namespace
