#include "screen/video.h"

int UIDirect = 1;
unsigned int UIDisplaySeg = 0xB800;
unsigned int UIDisplayOff = 0;

namespace screen {
namespace {
std::uint8_t memory[host::screen_bytes];
}
std::span<std::uint8_t, host::screen_bytes> video_memory() { return std::span(memory); }
} // namespace screen
