/*
 * Copies pixels from a window or screen device context into a memory bitmap and writes them to
 * disk as a PNG assembled by hand around zlib. Both public functions only choose the device
 * context and the rectangle, then share one path: blit, check for a blank picture, filter and
 * compress the rows, wrap them in chunks, write the file. Errors travel back as text, and an empty
 * string means the file was written and closed.
 */
#include "window_png.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "sdk/text_win32.h"

namespace mxd::win {

namespace {

// PNG stores its integers most significant byte first: 300 becomes 00 00 01 2C.
void put_u32_be(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length field counts the data alone, while the CRC covers the type and the data. IEND, with
// no data, is therefore a length of 0, four type letters and a CRC.
void put_chunk(std::string& out, const char type[5], const std::string& data) {
    put_u32_be(out, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    out += typed;
    put_u32_be(out, static_cast<uint32_t>(
                        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// Rows of RGB with a filter byte each: "Up" (2), since a dialog's rows mostly repeat the row above.
std::string png_bytes(int width, int height, const std::vector<uint8_t>& bgra) {
    const size_t row = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> raw;
    raw.reserve((row + 1) * static_cast<size_t>(height));
    // The row above the first one counts as all zeros, as PNG defines it for this filter.
    std::vector<uint8_t> above(row, 0), current(row);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = bgra.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            // The bitmap holds blue, green, red and an unused byte for a pixel; PNG wants red,
            // green, blue.
            current[static_cast<size_t>(x) * 3 + 0] = src[x * 4 + 2];
            current[static_cast<size_t>(x) * 3 + 1] = src[x * 4 + 1];
            current[static_cast<size_t>(x) * 3 + 2] = src[x * 4 + 0];
        }
        raw.push_back(2);
        // The difference wraps modulo 256: 10 below 250 is stored as 16, and the reader gets 250 +
        // 16 = 266, which is 10 again.
        for (size_t i = 0; i < row; ++i) raw.push_back(static_cast<uint8_t>(current[i] - above[i]));
        above.swap(current);
    }
    // Room for the worst case; compress2 then replaces packed_size with the length really used.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, raw.data(),
                  static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    packed.resize(packed_size);

    std::string header;
    put_u32_be(header, static_cast<uint32_t>(width));
    put_u32_be(header, static_cast<uint32_t>(height));
    // The explicit length keeps the NUL bytes, at which a plain C string would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", "");
    return png;
}

struct dc_deleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
struct object_deleter {
    void operator()(HGDIOBJ o) const { DeleteObject(o); }
};

// Copies width x height pixels at (x, y) of `source` and writes them as a PNG.
std::string save_png_from(HDC source, int x, int y, int width, int height, const std::string& path) {
    if (width <= 0 || height <= 0) return "the window has no size";
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    std::unique_ptr<HDC__, dc_deleter> dc(CreateCompatibleDC(nullptr));
    std::unique_ptr<void, object_deleter> bitmap(
        CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dc || !bitmap || !bits) return "no bitmap: " + windows_error_text(GetLastError());
    HGDIOBJ old = SelectObject(dc.get(), bitmap.get());
    BOOL drawn = source && BitBlt(dc.get(), 0, 0, width, height, source, x, y, SRCCOPY | CAPTUREBLT);
    // GDI may batch drawing calls, so they must be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
    // A bitmap cannot be deleted while it is selected into a device context, and `bitmap` is
    // destroyed before `dc`.
    SelectObject(dc.get(), old);
    if (!drawn) return "BitBlt failed: " + windows_error_text(GetLastError());

    const auto* p = static_cast<const uint8_t*>(bits);
    std::vector<uint8_t> pixels(p, p + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // One colour throughout: the window was not drawn (yet), whatever BitBlt said.
    bool blank = true;
    // Compares the three colour bytes of each pixel with the first pixel and stops at the first
    // difference. The fourth byte carries no colour and is left out.
    for (size_t i = 4; i < pixels.size() && blank; i += 4)
        blank = std::memcmp(&pixels[i], &pixels[0], 3) == 0;
    if (blank) return "the picture is blank";
    std::string png = png_bytes(width, height, pixels);
    if (png.empty()) return "compression failed";
    FILE* f = _wfopen(to_utf16(path).c_str(), L"wb");
    if (!f) return "cannot write " + path;
    bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // Closing flushes buffered data and can fail too; it comes first in the expression so that the
    // file is closed even after a short write.
    written = std::fclose(f) == 0 && written;
    return written ? "" : "cannot write " + path;
}

}  // namespace

std::string save_window_png(HWND window, const std::string& path) {
    RECT r;
    if (!GetWindowRect(window, &r)) return "no such window";
    HDC dc = GetWindowDC(window);
    // A window DC has its origin at the window's top left corner, frame included, hence 0, 0 with
    // the full window size.
    std::string error = save_png_from(dc, 0, 0, r.right - r.left, r.bottom - r.top, path);
    if (dc) ReleaseDC(window, dc);
    return error;
}

std::string save_screen_png(const RECT& area, const std::string& path) {
    HDC dc = GetDC(nullptr);
    std::string error = save_png_from(dc, area.left, area.top, area.right - area.left,
                                      area.bottom - area.top, path);
    if (dc) ReleaseDC(nullptr, dc);
    return error;
}

}  // namespace mxd::win
