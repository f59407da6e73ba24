// How wide a program's pointers are, told by the header of its image as it lies in memory:
// ELF (native Linux programs and libraries) or PE (Windows programs and DLLs, also under
// Wine). An emulator stores its pointers at its own width, so this says how many bytes
// its memory pointer has.
#ifndef CORVANE_VELLOX_IMAGE_HEADER_H_
#define CORVANE_VELLOX_IMAGE_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace vellox {

// Copies `size` bytes found `offset` bytes past the image's start into `buffer`; false
// when they cannot all be read.
using ImageReader = std::function<bool(std::uint64_t offset, void* buffer, std::size_t size)>;

// 4 or 8: the pointer size of the image that `read` sees. ELF: its class (1 gives 4, 2
// gives 8). PE: the magic of its optional header (0x10B gives 4, 0x20B gives 8), found
// through the DOS header's pointer to the "PE\0\0" signature. nullopt when the header
// cannot be read or is neither of these.
std::optional<std::size_t> image_pointer_size(const ImageReader& read);

// How many bytes the image that `read` sees spans once loaded, sections and zero-filled
// data included: a PE image's SizeOfImage. nullopt for an ELF image, whose header says
// no such thing in one place, and when the header cannot be read.
std::optional<std::uint64_t> image_size(const ImageReader& read);

}  // namespace vellox

#endif  // CORVANE_VELLOX_IMAGE_HEADER_H_
