// The stand-ins for floating-point from_chars and to_chars (used where the standard library lacks them)
// give what the desktop's standard library gives, text for text.

#include "platform/compat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace {

// to_chars writes no terminating zero, so the string is built from the returned end pointer. 64
// characters are ample: the shortest form of a double needs about 24 at most.
template <class T>
std::string standard_text(T value) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, r.ptr);
}

// A failed check here does not stop the test, so the text written so far is still returned and
// shows up in the caller's comparison.
template <class T>
std::string stand_in_text(T value) {
    char buffer[64];
    const auto r = platform::compat::shortest_float(buffer, buffer + sizeof(buffer), value);
    EXPECT_EQ(r.ec, std::errc{});
    return std::string(buffer, r.ptr);
}

template <class T>
void expect_same_parse(std::string_view text) {
    T standard = T(-7);
    T stand_in = T(-7);
    const auto a = std::from_chars(text.data(), text.data() + text.size(), standard);
    const auto b = platform::compat::parse_float(text.data(), text.data() + text.size(), stand_in);
    EXPECT_EQ(a.ec, b.ec) << '"' << text << '"';
    EXPECT_EQ(a.ptr - text.data(), b.ptr - text.data()) << '"' << text << '"';
    // NaN never equals itself and its bits may differ, so only its kind is compared.
    if (std::isnan(standard)) {
        EXPECT_TRUE(std::isnan(stand_in)) << '"' << text << '"';
    } else {
        // Comparing bits tells -0 from 0, which == would not. Widening a float to double is exact,
        // so one 64-bit comparison serves both types.
        EXPECT_EQ(std::bit_cast<uint64_t>(static_cast<double>(standard)), std::bit_cast<uint64_t>(static_cast<double>(stand_in)))
            << '"' << text << '"';
    }
}

}  // namespace

TEST(Compat, ToCharsWritesTheStandardShortestFormOfChosenValues) {
    // The shorter of fixed and exponent form wins, and a tie goes to fixed: 0.001 stays "0.001"
    // (five characters each way), while 0.0001 becomes "1e-04".
    for (const float v : {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 0.1f, 100.0f, 123456.0f, 1e7f, 1.5e7f, 1e10f, 3.4028235e38f,
                          1e-5f, 0.0001f, 0.001f, 1.17549435e-38f, 1e-45f, 16777216.0f, 0.3f, 2.5e-3f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(stand_in_text(v), standard_text(v));
    }
    for (const double v : {0.0, 1.0, 0.1, 1.0 / 3.0, 1e22, 1e23, 123456789012345680.0, 5e-324, 1.7976931348623157e308,
                           1e-7, 12345.678, 1e15, 1e16, 1e17}) {
        EXPECT_EQ(stand_in_text(v), standard_text(v));
    }
    EXPECT_EQ(stand_in_text(std::numeric_limits<float>::quiet_NaN()), "nan");
}

TEST(Compat, ToCharsMatchesTheStandardOnRandomFloatsAndDoubles) {
    std::mt19937_64 random(20261231);
    for (int i = 0; i < 20000; ++i) {
        // Random bits rather than random values reach every exponent, subnormals included;
        // infinities and NaNs are skipped below.
        const float f = std::bit_cast<float>(static_cast<uint32_t>(random()));
        if (std::isfinite(f)) {
            ASSERT_EQ(stand_in_text(f), standard_text(f));
        }
        const double d = std::bit_cast<double>(random());
        if (std::isfinite(d)) {
            ASSERT_EQ(stand_in_text(d), standard_text(d));
        }
    }
}

TEST(Compat, ToCharsReportsATooSmallBuffer) {
    char buffer[3];
    // "0.125" needs five characters and three are given.
    const auto r = platform::compat::shortest_float(buffer, buffer + sizeof(buffer), 0.125f);
    EXPECT_EQ(r.ec, std::errc::value_too_large);
    EXPECT_EQ(r.ptr, buffer + sizeof(buffer));
}

TEST(Compat, FromCharsReadsAndRefusesAsTheStandardDoes) {
    // "3.5e38" and the long last text are out of range for float but not for double, so each text
    // runs through both types.
    for (const std::string_view text :
         {"0", "-0", "1.5", "-2.25e3", "1e-3", ".5", "5.", "12abc", "1e", "1e+", "inf", "-infinity", "nan", "",
          "-", "+1", " 1", "\t1", "0x1p3", "abc", "1e400", "1e-400", "3.4028235e38", "3.5e38",
          "0.000000000000000000000000000000000000000000000000000000000000000000000000000000001"}) {
        expect_same_parse<float>(text);
        expect_same_parse<double>(text);
    }
}
