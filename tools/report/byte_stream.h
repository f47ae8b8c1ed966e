// The bytes of a report file as the reader goes through them: read from their
// source as far as the reader looks ahead, and let go of behind it, so that
// what is held stays a few blocks of the source however long the bytes run
// (a file of gigabytes, a pipe, /dev/zero).
#pragma once

#include <stddef.h>

#include <functional>
#include <string>
#include <string_view>

namespace report {

// Fills at most `size` bytes at `into` with the next bytes of a file: gives
// the count read, 0 at their end, or -1 when they cannot be read, with `why`
// saying why.
using ByteReader = std::function<long(char* into, size_t size, std::string& why)>;

// A reader of bytes held in memory, which must outlive it.
ByteReader memoryReader(std::string_view bytes);

class ByteStream {
public:
    explicit ByteStream(ByteReader read);

    // Whether the stream has a byte at offset `at` (counted from its first
    // byte), reading on as far as that. False from the end of the bytes on,
    // and from where they could not be read (failed()).
    bool has(size_t at);
    // The byte at `at`, which has(at) has found.
    char at(size_t at) const { return held_[at - base_]; }
    // Whether the bytes at `at` are `text`.
    bool holds(size_t at, std::string_view text);
    // Up to n bytes from `at`: fewer where the stream ends.
    std::string copy(size_t at, size_t n);
    // The first offset in [from, to) whose byte is one of `bytes`, or (with
    // `other`) is none of them; `to` when there is none before `to` or the
    // end. Reads no further than `to`.
    size_t find(size_t from, size_t to, std::string_view bytes, bool other = false);
    // No byte before `offset` is asked for again: they may go.
    void release(size_t offset);

    // Whether the source could not be read on, and why; how many bytes it
    // gave before; the offset of the first byte still held.
    bool failed() const { return failed_; }
    const std::string& why() const { return why_; }
    size_t bytesRead() const { return base_ + held_.size(); }
    size_t heldFrom() const { return base_; }

private:
    // Reads one more block; false at the end or on a failure.
    bool readMore();

    ByteReader read_;
    std::string held_;     // the bytes from base_ on
    size_t base_ = 0;      // the offset of held_[0]
    size_t released_ = 0;  // bytes before this may go
    bool ended_ = false;
    bool failed_ = false;
    std::string why_;
};

}  // namespace report
