#pragma once
// What the standard libraries the engine is built with lack, filled in here and nowhere else, so the
// rest of the code writes plain C++20:
//   coroutines     libc++ 13 (the web toolchain's) has the coroutine library only as
//                  <experimental/coroutine>; its names are brought into std
//   from_chars     libc++ 13 has no floating-point std::from_chars; an overload on strtod/strtof with
//                  the same contract (no leading blanks or '+', no hex in general format, value kept
//                  unless a number was read) stands in for it
// Include this header instead of <coroutine> or <charconv>.

#include <charconv>
#include <version>

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif

#if !defined(__cpp_lib_to_chars)
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace std {

namespace sealcast_compat {

// Parses [first, last) with `convert` (strtod or strtof) on a terminated copy.
template <class T, class Convert>
from_chars_result parse_float(const char* first, const char* last, T& value, chars_format fmt, Convert convert) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    const bool hex_prefix = last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    // strtod skips blanks and takes '+' and "0x"; from_chars takes none of them in general format.
    if (p == last || *p == '+' || *p == ' ' || (*p >= '\t' && *p <= '\r') || (hex_prefix && fmt != chars_format::hex)) {
        return {first, errc::invalid_argument};
    }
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
    const T parsed = convert(text, &end);
    const bool range = errno == ERANGE;
    errno = saved;
    if (end == text) return {first, errc::invalid_argument};
    const char* stop = first + (end - text);
    if (range) return {stop, errc::result_out_of_range};
    value = parsed;
    return {stop, errc{}};
}

}  // namespace sealcast_compat

inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format fmt = chars_format::general) {
    return sealcast_compat::parse_float(first, last, value, fmt, [](const char* s, char** e) { return std::strtod(s, e); });
}

inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format fmt = chars_format::general) {
    return sealcast_compat::parse_float(first, last, value, fmt, [](const char* s, char** e) { return std::strtof(s, e); });
}

}  // namespace std
#endif
