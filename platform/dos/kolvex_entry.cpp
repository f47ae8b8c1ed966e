// KOLVEX.EXE: one benchmark state for the one run. State and large blocks
// are .bss, zeroed by the start-up code; the state is built there at entry,
// which costs less of the image than carrying it initialized.
#include "bench/kolvex.h"
#include "platform/dos/pages.h"

// Placement new, as <new> would give it: the library headers do not exist
// for this target.
inline void* operator new(size_t, void* place) noexcept { return place; }

// The copy area that the link keeps after the segment holds CopyTarget and
// the most that starting it on a page skips (platform/dos/memory.cpp).
static_assert(COPY_AREA_PARAGRAPHS == bench::BufferSize / 16 + pc::PageParagraphs - 1);

namespace {

// The large blocks, TransferBuffer first, start the first page past the
// image: the disk tests' reads and the moves write no page that holds code,
// and TransferBuffer starts its page as the video window and CopyTarget
// start theirs. The area is the blocks and the most that reaching that
// page skips; the linker script puts it first in .bss, so the state and the
// stack lie past it, on pages of their own too.
[[gnu::section(".bss.dos_pages")]] alignas(16) unsigned char pages[pc::PageBytes - 16 + sizeof(bench::KolvexMemory)];
alignas(bench::Kolvex) unsigned char state[sizeof(bench::Kolvex)];

}  // namespace

extern "C" [[noreturn]] void dosMain() {
    bench::KolvexMemory* memory = new (pc::pageStart(pages)) bench::KolvexMemory;
    bench::kolvexMain(*new (state) bench::Kolvex(*memory));
}
