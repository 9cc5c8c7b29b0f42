// The probe's screen image as it sends it in transfer buffer kind 8: a 16-bit (RGB565) BMP file.
#pragma once

#include "LittleEndian.h"

#include <functional>

namespace tq70sim {

constexpr uint16_t kScreenWidth = 320;
constexpr uint16_t kScreenHeight = 240;

// pixel(x, y) gives the RGB565 colour of the pixel, y counted from the top.
Bytes screenBitmap(uint16_t width, uint16_t height, const std::function<uint16_t(int x, int y)>& pixel);
// The probe's idle screen: a title bar over a dark background.
Bytes defaultScreen();

// Frame 10003: the probe reports a pressed key.
Bytes keyboardPayload(int32_t keyCode);

} // namespace tq70sim
