// The few C library routines the compiler calls on its own for copies and
// fills of objects; there is no C library on this target. They are marked
// used: calls to them may appear only after link-time optimization has run.
#include <stddef.h>
#include <stdint.h>

extern "C" {

[[gnu::used]] void* memcpy(void* dst, const void* src, size_t n) {
    void* d = dst;
    asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dst;
}

[[gnu::used]] void* memset(void* dst, int value, size_t n) {
    void* d = dst;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
    return dst;
}

[[gnu::used]] void* memmove(void* dst, const void* src, size_t n) {
    if (n == 0 || dst == src) return dst;
    if (reinterpret_cast<uintptr_t>(dst) < reinterpret_cast<uintptr_t>(src)) return memcpy(dst, src, n);
    // Overlap with the destination above: copy from the top down.
    void* d = static_cast<char*>(dst) + n - 1;
    const void* s = static_cast<const char*>(src) + n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return dst;
}

[[gnu::used]] int memcmp(const void* a, const void* b, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    for (; n != 0; --n, ++p, ++q) {
        if (*p != *q) return *p < *q ? -1 : 1;
    }
    return 0;
}

}  // extern "C"
