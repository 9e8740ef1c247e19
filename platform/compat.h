#pragma once
// What the standard libraries the engine is built with lack, filled in here and nowhere else, so the
// rest of the code writes plain C++20:
//   coroutines     libc++ 13 (the web toolchain's) has the coroutine library only as
//                  <experimental/coroutine>; its names are brought into std
//   from_chars     libc++ 13 has no floating-point std::from_chars or to_chars. Overloads stand in:
//   to_chars       from_chars (general format) on strtod/strtof with the same contract (no leading
//                  blanks, '+' or hex, value kept unless a number was read); to_chars writes the shortest
//                  form that reads back to the same value, fixed or scientific, whichever is shorter
// Include this header instead of <coroutine> or <charconv>.

#include <charconv>
#include <version>

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
// The compiler finds coroutine_traits in std::experimental itself (the web build turns off its
// warning that this will change).
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

// The stand-ins, compiled everywhere (the desktop's tests hold them to the standard library's own).
namespace platform::compat {

// strtof or strtod, by the type read.
template <class T>
T read_back(const char* text, char** end = nullptr) {
    if constexpr (std::is_same_v<T, float>) {
        return std::strtof(text, end);
    } else {
        return std::strtod(text, end);
    }
}

// std::from_chars in general format: parses [first, last) with strtod/strtof on a terminated copy.
template <class T>
std::from_chars_result parse_float(const char* first, const char* last, T& value) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    // strtod skips blanks and takes '+'; from_chars does not.
    if (p == last || *p == '+' || *p == ' ' || (*p >= '\t' && *p <= '\r')) return {first, std::errc::invalid_argument};
    // strtod reads "0x..." as hex; from_chars reads the 0 and stops.
    if (last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) last = p + 1;
    char small[64];
    std::string large;
    const size_t n = static_cast<size_t>(last - first);
    char* text = small;
    if (n >= sizeof(small)) {
        large.assign(first, last);
        text = large.data();
    } else {
        std::memcpy(small, first, n);
        small[n] = '\0';
    }
    char* end = nullptr;
    const int saved = errno;
    errno = 0;
    const T parsed = read_back<T>(text, &end);
    const bool range = errno == ERANGE;
    errno = saved;
    if (end == text) return {first, std::errc::invalid_argument};
    const char* stop = first + (end - text);
    if (range) return {stop, std::errc::result_out_of_range};
    value = parsed;
    return {stop, std::errc{}};
}

// std::to_chars without a format: the shortest decimal form of `value` that reads back to it, fixed or
// scientific, whichever is shorter (fixed on a tie).
template <class T>
std::to_chars_result shortest_float(char* first, char* last, T value) {
    char out[64];
    size_t n = 0;
    if (std::signbit(value)) out[n++] = '-';
    if (std::isnan(value) || std::isinf(value)) {
        std::memcpy(out + n, std::isnan(value) ? "nan" : "inf", 3);
        n += 3;
    } else if (value == 0) {
        out[n++] = '0';
    } else {
        // The fewest significant digits that read back (printf rounds correctly, so they are the closest).
        char sci[40];
        int digits = 1;
        for (; digits < std::numeric_limits<T>::max_digits10; ++digits) {
            std::snprintf(sci, sizeof(sci), "%.*e", digits - 1, static_cast<double>(std::fabs(value)));
            if (read_back<T>(sci) == std::fabs(value)) break;
        }
        std::snprintf(sci, sizeof(sci), "%.*e", digits - 1, static_cast<double>(std::fabs(value)));
        char mantissa[24];
        size_t m = 0;
        const char* p = sci;
        for (; *p != 'e'; ++p) {
            if (*p != '.') mantissa[m++] = *p;
        }
        while (m > 1 && mantissa[m - 1] == '0') --m;
        const int exponent = std::atoi(p + 1);
        // Fixed: digits with the point moved by the exponent.
        char fixed[400];
        size_t f = 0;
        if (exponent < 0) {
            fixed[f++] = '0';
            fixed[f++] = '.';
            for (int z = 0; z < -exponent - 1; ++z) fixed[f++] = '0';
            for (size_t i = 0; i < m; ++i) fixed[f++] = mantissa[i];
        } else if (static_cast<size_t>(exponent) + 1 >= m) {
            // A whole number: printf's fixed style writes its exact digits, as the standard does.
            f = static_cast<size_t>(std::snprintf(fixed, sizeof(fixed), "%.0f", static_cast<double>(std::fabs(value))));
        } else {
            for (int i = 0; i <= exponent || static_cast<size_t>(i) < m; ++i) {
                if (i == exponent + 1) fixed[f++] = '.';
                fixed[f++] = static_cast<size_t>(i) < m ? mantissa[i] : '0';
            }
        }
        // Scientific: d[.ddd]e+XX.
        char scientific[40];
        size_t e = 0;
        scientific[e++] = mantissa[0];
        if (m > 1) {
            scientific[e++] = '.';
            for (size_t i = 1; i < m; ++i) scientific[e++] = mantissa[i];
        }
        e += static_cast<size_t>(std::snprintf(scientific + e, sizeof(scientific) - e, "e%c%02d", exponent < 0 ? '-' : '+',
                                                exponent < 0 ? -exponent : exponent));
        // The shorter of the two is at most as long as the scientific form, which fits in `out`.
        const bool use_fixed = f <= e;
        std::memcpy(out + n, use_fixed ? fixed : scientific, use_fixed ? f : e);
        n += use_fixed ? f : e;
    }
    if (static_cast<size_t>(last - first) < n) return {last, std::errc::value_too_large};
    std::memcpy(first, out, n);
    return {first + n, std::errc{}};
}

}  // namespace platform::compat

#if !defined(__cpp_lib_to_chars)
namespace std {

// General format only: the engine reads no other.
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
    return platform::compat::parse_float(first, last, value);
}

inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
    return platform::compat::parse_float(first, last, value);
}

inline to_chars_result to_chars(char* first, char* last, double value) {
    return platform::compat::shortest_float(first, last, value);
}

inline to_chars_result to_chars(char* first, char* last, float value) {
    return platform::compat::shortest_float(first, last, value);
}

}  // namespace std
#endif
