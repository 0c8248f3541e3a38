#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// A 64-bit mask. A change message carries one tag in it; a subscription carries the mask of what
// the listener wants, in practice always DefaultChangeAspect() (all bits), and receivers sort the
// messages by comparing tags for equality.
class ChangeAspect
{
public:
    explicit ChangeAspect(std::uint64_t maskValue) noexcept : mask(maskValue) {}
    virtual ~ChangeAspect() = default;

    // True when the two masks share a set bit, so a mask of 0 matches nothing.
    virtual bool Matches(const ChangeAspect& other) const;

    std::uint64_t getMask() const noexcept { return mask; }

    // All 64 bits set; built once, on first use.
    static const ChangeAspect& DefaultChangeAspect();

private:
    std::uint64_t mask;
};

// A change tag of three or four ASCII characters, packed like a C multi-character constant: the
// first character in the most significant used byte of the low 32 bits, the upper 32 bits zero.
// changeTag("surf") is 0x73757266, changeTag("Amp") is 0x416D70.
template <std::size_t N>
constexpr std::uint64_t changeTag(const char (&text)[N])
{
    static_assert(N == 4 || N == 5, "a change tag has three or four characters");
    std::uint64_t tag = 0;
    for (std::size_t i = 0; i + 1 < N; ++i)
        tag = (tag << 8) | static_cast<unsigned char>(text[i]);
    return tag;
}

} // namespace velmora
