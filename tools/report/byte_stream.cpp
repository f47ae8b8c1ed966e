/*
 * Serves bytes by their offset in the source from a window, held_, that starts at base_. Lookups
 * go through has(), which calls readMore() block by block until the offset is in the window.
 * release() only moves a mark; the bytes go at a later readMore(), so base_ can change in any call
 * that reads.
 */
#include "tools/report/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace report {

namespace {

// The size of a read, and how much released bytes may pile up before they
// are dropped: the stream holds about three of these at most.
constexpr size_t Block = 64 * 1024;

}  // namespace

ByteReader memoryReader(std::string_view bytes) {
    return [bytes, at = size_t{0}](char* into, size_t size, std::string&) mutable -> long {
        // `at` never passes the size, so the subtraction cannot wrap; at the end n is 0, which the
        // stream takes as the end.
        const size_t n = std::min(size, bytes.size() - at);
        std::memcpy(into, bytes.data() + at, n);
        at += n;
        return static_cast<long>(n);
    };
}

ByteStream::ByteStream(ByteReader read) : read_(std::move(read)) {}

bool ByteStream::readMore() {
    if (ended_) return false;
    // Waiting for a whole block spares moving the remaining bytes down on every read.
    if (released_ - base_ >= Block) {
        held_.erase(0, released_ - base_);
        base_ = released_;
    }
    const size_t had = held_.size();
    held_.resize(had + Block);
    const long n = read_(held_.data() + had, Block, why_);
    // Cuts the block back to what came, so a short read leaves no padding to be taken for data.
    held_.resize(had + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n > 0) return true;
    ended_ = true;
    failed_ = n < 0;
    return false;
}

bool ByteStream::has(size_t at) {
    while (at >= bytesRead())
        if (!readMore()) return false;
    return at >= base_;
}

bool ByteStream::holds(size_t at, std::string_view text) {
    if (text.empty()) return true;
    if (!has(at + text.size() - 1)) return false;
    return std::string_view(held_).substr(at - base_, text.size()) == text;
}

std::string ByteStream::copy(size_t at, size_t n) {
    // The result is ignored because a stream ending early just shortens the copy.
    if (n > 0) has(at + n - 1);
    if (at >= bytesRead()) return std::string();
    return held_.substr(at - base_, std::min(n, bytesRead() - at));
}

size_t ByteStream::find(size_t from, size_t to, std::string_view bytes, bool other) {
    for (size_t at = from; at < to;) {
        if (!has(at)) return to;
        // What is held from `at` up to `to`, searched in one go.
        const size_t end = std::min(to, bytesRead());
        // Taken anew each round, as has() may move or shift held_.
        const char* first = held_.data() + (at - base_);
        const char* last = held_.data() + (end - base_);
        const char* found = nullptr;
        if (bytes.size() == 1 && !other) {
            found = static_cast<const char*>(std::memchr(first, bytes[0], static_cast<size_t>(last - first)));
        } else if (bytes.size() == 2 && !other) {
            const char a = bytes[0], b = bytes[1];
            found = std::find_if(first, last, [a, b](char c) { return c == a || c == b; });
            if (found == last) found = nullptr;
        } else {
            found = std::find_if(first, last, [&](char c) { return (bytes.find(c) != std::string_view::npos) != other; });
            if (found == last) found = nullptr;
        }
        if (found) return at + static_cast<size_t>(found - first);
        at = end;
    }
    return to;
}

// The mark never goes back nor passes the bytes read, which keeps the erase in readMore() within
// held_.
void ByteStream::release(size_t offset) { released_ = std::max(released_, std::min(offset, bytesRead())); }

}  // namespace report
