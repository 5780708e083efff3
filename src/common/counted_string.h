#pragma once
// CountedString: a text of at most N single-byte (code page 437) characters,
// stored as a length byte followed by N character bytes. Assigning or appending
// more than N characters keeps the first N.

#include <cstdint>
#include <cstring>
#include <string_view>

template <int N>
struct CountedString {
    static_assert(N >= 1 && N <= 255, "a CountedString holds 1 to 255 characters");
    static constexpr int Capacity = N;
    std::uint8_t Len = 0;
    std::uint8_t Ch[N] = {};
};

template <int N>
inline std::string_view CsView(const CountedString<N>& s) {
    return std::string_view(reinterpret_cast<const char*>(s.Ch), s.Len);
}

template <int N>
inline void CsAssign(CountedString<N>& d, const char* text, std::size_t len) {
    std::size_t n = len < static_cast<std::size_t>(N) ? len : static_cast<std::size_t>(N);
    if (n != 0) std::memmove(d.Ch, text, n);  // an empty view may carry a null pointer
    d.Len = static_cast<std::uint8_t>(n);
}

template <int N>
inline void CsAssign(CountedString<N>& d, std::string_view text) {
    CsAssign(d, text.data(), text.size());
}

template <int N, int M>
inline void CsAssign(CountedString<N>& d, const CountedString<M>& s) {
    CsAssign(d, reinterpret_cast<const char*>(s.Ch), s.Len);
}

template <int N>
inline void CsAppend(CountedString<N>& d, const char* text, std::size_t len) {
    std::size_t room = static_cast<std::size_t>(N) - d.Len;
    std::size_t n = len < room ? len : room;
    if (n != 0) std::memmove(d.Ch + d.Len, text, n);
    d.Len = static_cast<std::uint8_t>(d.Len + n);
}

template <int N>
inline void CsAppend(CountedString<N>& d, std::string_view text) {
    CsAppend(d, text.data(), text.size());
}

template <int N, int M>
inline void CsAppend(CountedString<N>& d, const CountedString<M>& s) {
    CsAppend(d, reinterpret_cast<const char*>(s.Ch), s.Len);
}

template <int N>
inline void CsAppendChar(CountedString<N>& d, std::uint8_t c) {
    if (d.Len < N) d.Ch[d.Len++] = c;
}

// Sets the length without touching the bytes: characters past the old length
// are whatever the storage held (callers fill it first when that matters).
template <int N>
inline void CsSetLength(CountedString<N>& d, int len) {
    d.Len = static_cast<std::uint8_t>(len < 0 ? 0 : (len > N ? N : len));
}

// Byte-by-byte unsigned comparison over the common length; on a common prefix
// the shorter text is the smaller. Returns <0, 0 or >0.
template <int N, int M>
inline int CsCompare(const CountedString<N>& a, const CountedString<M>& b) {
    int common = a.Len < b.Len ? a.Len : b.Len;
    for (int i = 0; i < common; ++i) {
        if (a.Ch[i] != b.Ch[i]) return a.Ch[i] < b.Ch[i] ? -1 : 1;
    }
    return a.Len - b.Len;
}

template <int N>
inline bool CsEquals(const CountedString<N>& a, std::string_view b) {
    return CsView(a) == b;
}

template <int N>
inline CountedString<N> CsMake(std::string_view text) {
    CountedString<N> s;
    CsAssign(s, text);
    return s;
}
