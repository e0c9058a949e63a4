// STUB: to be replaced.
#include "screen/video.h"

int UIDirect = 1;
unsigned int UIDisplaySeg = 0xB800;
unsigned int UIDisplayOff = 0;

namespace screen {
namespace {
std::uint8_t memory[host::screen_bytes];
int mode = 3;
} // namespace
std::span<std::uint8_t, host::screen_bytes> video_memory() { return std::span(memory); }
int video_mode() { return mode; }
void set_video_mode(int m) { mode = m; }
VideoChoice choose_video(AdapterAnswers) { return {-1, 0xB800, 1}; }
} // namespace screen

void UIInitialize() {}
void UIFill(int, int, int, int, int, int) {}
void UIFillOne(int, int, int, int) {}
void UISave(int, int, int, int, unsigned char*) {}
void UIRestore(int, int, int, int, const unsigned char*) {}
void UIMove(int, int, int, int, int, int) {}
void UIOutStr(int, int, const char*) {}
int UIKeyPressed() { return 0; }
int UIGetKey() { return 0; }
void UIShow() {}
void UIShowSoon() {}
