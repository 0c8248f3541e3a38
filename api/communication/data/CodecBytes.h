#pragma once

#include <juce_core/juce_core.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

// Byte-level helpers of the parameter block codec: whole runs of fixed-size values move with one
// bounds check and one copy, never one stream call per value. Values on the wire are
// little-endian; on a big-endian host the runs are swapped in place after the copy.
namespace velmora::communication::data::codec {

template <typename T>
inline T byteSwapped(T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template <typename T>
inline T littleEndian(T value)
{
#if JUCE_BIG_ENDIAN
    return byteSwapped(value);
#else
    return value;
#endif
}

// The value of type T at p, which holds sizeof(T) little-endian bytes; bool takes any non-zero
// byte as true.
template <typename T>
inline T load(const char* p)
{
    if constexpr (std::is_same_v<T, bool>)
    {
        return *p != 0;
    }
    else
    {
        T value;
        std::memcpy(&value, p, sizeof(T));
        return littleEndian(value);
    }
}

// A random-access iterator over consecutive little-endian values of T at any address, so that a
// vector is built straight from the stream's bytes: one allocation and one pass, where resizing
// first would fill the values with zeros before the copy.
template <typename T>
class LoadIterator
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = T;

    explicit LoadIterator(const char* p) : p(p) {}

    T operator*() const { return load<T>(p); }
    T operator[](difference_type n) const { return load<T>(p + n * difference_type(sizeof(T))); }
    LoadIterator& operator++() { p += sizeof(T); return *this; }
    LoadIterator operator++(int) { LoadIterator before = *this; p += sizeof(T); return before; }
    LoadIterator& operator--() { p -= sizeof(T); return *this; }
    LoadIterator operator--(int) { LoadIterator before = *this; p -= sizeof(T); return before; }
    LoadIterator& operator+=(difference_type n) { p += n * difference_type(sizeof(T)); return *this; }
    LoadIterator& operator-=(difference_type n) { p -= n * difference_type(sizeof(T)); return *this; }
    friend LoadIterator operator+(LoadIterator it, difference_type n) { return it += n; }
    friend LoadIterator operator+(difference_type n, LoadIterator it) { return it += n; }
    friend LoadIterator operator-(LoadIterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(LoadIterator a, LoadIterator b) { return (a.p - b.p) / difference_type(sizeof(T)); }
    friend bool operator==(LoadIterator a, LoadIterator b) { return a.p == b.p; }
    friend bool operator!=(LoadIterator a, LoadIterator b) { return a.p != b.p; }
    friend bool operator<(LoadIterator a, LoadIterator b) { return a.p < b.p; }
    friend bool operator>(LoadIterator a, LoadIterator b) { return a.p > b.p; }
    friend bool operator<=(LoadIterator a, LoadIterator b) { return a.p <= b.p; }
    friend bool operator>=(LoadIterator a, LoadIterator b) { return a.p >= b.p; }

private:
    const char* p;
};

// Asks the kernel to back a large, not yet touched run of memory with huge pages: a decoded list
// of many megabytes otherwise costs one page fault per 4 KiB, which outweighs the copying itself.
// Only a hint; memory too small or a kernel that declines changes nothing.
inline void adviseLargeRun(void* start, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    if (bytes < 2 * hugePage)
        return;
    const auto first = (reinterpret_cast<std::uintptr_t>(start) + hugePage - 1) & ~(hugePage - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(hugePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void) start;
    (void) bytes;
#endif
}

// Reserves room for count more elements of out and gives a large new run the huge-page hint.
template <typename T>
void reserveRun(std::vector<T>& out, std::size_t count)
{
    const std::size_t before = out.capacity();
    out.reserve(out.size() + count);
    if (out.capacity() != before)
        adviseLargeRun(out.data() + out.size(), count * sizeof(T));
}

// A view of the unread bytes of a memory input stream. Reads go straight to the stream's buffer;
// commit() moves the stream's position past what was taken.
class InputView
{
public:
    explicit InputView(juce::MemoryInputStream& stream)
        : stream(stream), data(static_cast<const char*>(stream.getData())),
          end(static_cast<std::size_t>(stream.getDataSize())),
          position(std::min(static_cast<std::size_t>(stream.getPosition()), end))
    {
    }

    std::size_t remaining() const { return end - position; }
    const char* current() const { return data + position; }
    void skip(std::size_t bytes) { position += std::min(bytes, remaining()); }
    void commit() { stream.setPosition(static_cast<juce::int64>(position)); }
    // After the stream was read by other means: the view starts again at the stream's position.
    void resync() { position = std::min(static_cast<std::size_t>(stream.getPosition()), end); }

private:
    juce::MemoryInputStream& stream;
    const char* data;
    std::size_t end;
    std::size_t position;
};

// Appends to out as many of the next wanted values of T as the stream holds whole, copied in one
// run, and returns how many. The vector grows by what is in the stream, never by wanted alone.
template <typename T>
std::size_t appendRun(juce::MemoryInputStream& stream, std::uint64_t wanted, std::vector<T>& out)
{
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    InputView view(stream);
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, view.remaining() / sizeof(T)));
    if (n == 0)
        return 0;
    reserveRun(out, n);
    const LoadIterator<T> from(view.current());
    out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(n));
    view.skip(n * sizeof(T));
    view.commit();
    return n;
}

// A writer of a parameter block into a memory output stream through a small buffer, so that
// single values cost a copy into the buffer and long runs go to the stream in one write.
class BufferedWriter
{
public:
    explicit BufferedWriter(juce::MemoryOutputStream& stream) : stream(stream) {}
    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;
    // What was written before an exception still reaches the stream, as with direct writes.
    ~BufferedWriter()
    {
        try
        {
            flush();
        }
        catch (...)
        {
        }
    }

    void bytes(const void* source, std::size_t size)
    {
        if (size == 0)
            return; // an empty vector's data() may be null
        if (size <= capacity - used)
        {
            std::memcpy(buffer + used, source, size);
            used += size;
            return;
        }
        flush();
        if (size >= capacity / 2)
            stream.write(source, size);
        else
        {
            std::memcpy(buffer, source, size);
            used = size;
        }
    }

    template <typename T>
    void value(T v)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            const char byte = v ? 1 : 0;
            bytes(&byte, 1);
        }
        else
        {
            const T wire = littleEndian(v);
            bytes(&wire, sizeof(T));
        }
    }

    template <typename T>
    void run(const T* values, std::size_t count)
    {
#if JUCE_BIG_ENDIAN
        for (std::size_t i = 0; i < count; ++i)
            value(values[i]);
#else
        bytes(values, count * sizeof(T));
#endif
    }

    // The text up to an embedded zero byte, then the terminating zero.
    void text(const std::string& value) { bytes(value.c_str(), std::strlen(value.c_str()) + 1); }

    void flush()
    {
        if (used > 0)
        {
            const std::size_t size = used;
            used = 0;
            stream.write(buffer, size);
        }
    }

private:
    static constexpr std::size_t capacity = 16384;
    juce::MemoryOutputStream& stream;
    std::size_t used = 0;
    char buffer[capacity];
};

// Counts the bytes a BufferedWriter would write, without writing them.
class ByteCounter
{
public:
    void bytes(const void*, std::size_t size) { total += size; }
    void text(const std::string& value) { total += std::strlen(value.c_str()) + 1; }
    template <typename T>
    void value(T)
    {
        total += std::is_same_v<T, bool> ? 1 : sizeof(T);
    }
    template <typename T>
    void run(const T*, std::size_t count)
    {
        total += count * sizeof(T);
    }
    void flush() {}

    std::uint64_t total = 0;
};

// An upper bound of what a ByteCounter counts, without scanning texts for an embedded zero byte;
// exact for every text without one.
class ByteEstimator : public ByteCounter
{
public:
    void text(const std::string& value) { total += value.size() + 1; }
};

} // namespace velmora::communication::data::codec
