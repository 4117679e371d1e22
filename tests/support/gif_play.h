// Plays an animated GIF as a viewer would, for the recorder's tests: every frame painted over
// the previous picture (disposal "do not dispose"), transparent pixels leaving what was there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gif {

// A decoded frame: its rectangle, delay, disposal, transparent index (-1: none) and the whole
// picture after it was painted.
struct Played {
    int left, top, width, height, delay, disposal, transparent;
    std::vector<uint32_t> picture;  // 0x00RRGGBB; 0xFFFFFFFF where nothing was painted yet
};

// False when the file cannot be read as a GIF with a global colour table.
bool Play(const std::string& path, int* width, int* height, std::vector<Played>* out);

}  // namespace gif
