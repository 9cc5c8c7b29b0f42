/*
 * Builds a complete 16-bit BMP file in memory from a per-pixel colour callback with RGB565 masks,
 * derives the idle screen from it, and lays out key-press payloads.
 */
#include "ScreenImage.h"

namespace tq70sim {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kMasksSize = 12;
// Pixels start after the 14-, 40- and 12-byte headers, at byte 66.
constexpr size_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize + kMasksSize;
constexpr uint32_t kBitfields = 3;
constexpr uint32_t kPixelsPerMetre = 2835;

} // namespace

Bytes screenBitmap(uint16_t width, uint16_t height, const std::function<uint16_t(int x, int y)>& pixel)
{
    // Rows pad to a multiple of 4 bytes: width 320 gives 640, width 3 gives 6 rounded to 8.
    const size_t rowBytes = (size_t(width) * 2 + 3) / 4 * 4;
    const size_t pixelBytes = rowBytes * height;
    Bytes b(kPixelOffset + pixelBytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    putU32(b, 2, uint32_t(b.size()));
    putU32(b, 10, uint32_t(kPixelOffset));
    putU32(b, 14, uint32_t(kInfoHeaderSize));
    putU32(b, 18, width);
    putU32(b, 22, height); // rows stored bottom-up
    putU16(b, 26, 1);
    putU16(b, 28, 16);
    putU32(b, 30, kBitfields);
    putU32(b, 34, uint32_t(pixelBytes));
    putU32(b, 38, kPixelsPerMetre);
    putU32(b, 42, kPixelsPerMetre);
    putU32(b, 54, 0xF800); // red, green, blue masks
    putU32(b, 58, 0x07E0);
    putU32(b, 62, 0x001F);
    for (int y = 0; y < height; ++y) {
        // Top row y = 0 goes last in the file.
        const size_t row = kPixelOffset + rowBytes * size_t(height - 1 - y);
        for (int x = 0; x < width; ++x)
            putU16(b, row + 2 * size_t(x), pixel(x, y));
    }
    return b;
}

Bytes defaultScreen()
{
    return screenBitmap(kScreenWidth, kScreenHeight,
                        [](int, int y) -> uint16_t { return y < 24 ? 0x051F : 0x0841; });
}

Bytes keyboardPayload(int32_t keyCode)
{
    Bytes b(8, 0);
    putU32(b, 4, uint32_t(keyCode));
    return b;
}

} // namespace tq70sim
