#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// A device or file value with the capacity its record gives (N-1 bytes and a NUL).
// Assignment cuts, never in the middle of a UTF-8 character; comparison is exact.
template <size_t N>
class FixedText {
    static_assert(N >= 2);

public:
    static constexpr size_t kCapacity = N;

    FixedText() = default;
    FixedText(std::string_view s) { Assign(s); }
    FixedText& operator=(std::string_view s)
    {
        Assign(s);
        return *this;
    }
    template <size_t M>
    FixedText& operator=(const FixedText<M>& o)
    {
        Assign(o.view());
        return *this;
    }

    void Assign(std::string_view s)
    {
        size_t n = s.size();
        if (n > N - 1) {
            n = N - 1;
            // Back off over continuation bytes to the start of the cut character.
            size_t k = n;
            while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
            n = k;
        }
        std::memmove(buf_, s.data(), n);
        buf_[n] = '\0';
    }
    void Clear() { buf_[0] = '\0'; }
    // Ends the text at its first CR or LF.
    void CutAtLineEnd() { buf_[std::strcspn(buf_, "\r\n")] = '\0'; }

    const char* c_str() const { return buf_; }
    std::string_view view() const { return std::string_view(buf_); }
    std::string str() const { return std::string(buf_); }
    size_t size() const { return std::strlen(buf_); }
    bool empty() const { return buf_[0] == '\0'; }
    // Raw storage for byte-level writers that respect kCapacity themselves.
    char* data() { return buf_; }

    bool operator==(std::string_view s) const { return view() == s; }
    template <size_t M>
    bool operator==(const FixedText<M>& o) const
    {
        return view() == o.view();
    }

private:
    char buf_[N] = {};
};
