#!/usr/bin/env python3
"""Draws the installer's pictures: the wizard's logo strip (78 x 283 at 96 DPI,
117 x 425 for 144 DPI, 24 bits per pixel) and the program icon (16, 32 and 48
pixels, 32 bits per pixel). Run it from anywhere; it writes next to itself.
The pictures are drawn here, pixel by pixel, so that nothing is taken from
elsewhere."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# 5 x 7 glyphs for the lettering.
GLYPHS = {
    "K": ["X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"],
    "V": ["X...X", "X...X", "X...X", "X...X", "X...X", ".X.X.", "..X.."],
    "L": ["X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"],
}


def lerp(a, b, t):
    return int(round(a + (b - a) * t))


def mix(c1, c2, t):
    return tuple(lerp(x, y, t) for x, y in zip(c1, c2))


def draw_text(pixels, width, height, text, left, top, cell, color, shadow):
    """Draws text with square cells of cell pixels and a one-cell-fraction shadow."""
    offset = max(1, cell // 3)
    for layer, (dx, dy, ink) in enumerate(((offset, offset, shadow), (0, 0, color))):
        x0 = left
        for ch in text:
            for row, bits in enumerate(GLYPHS[ch]):
                for col, bit in enumerate(bits):
                    if bit != "X":
                        continue
                    for y in range(cell):
                        for x in range(cell):
                            px = x0 + col * cell + x + dx
                            py = top + row * cell + y + dy
                            if 0 <= px < width and 0 <= py < height:
                                pixels[py][px] = ink
            x0 += 6 * cell
        del layer


def logo(scale_num, scale_den):
    width, height = 78 * scale_num // scale_den, 283 * scale_num // scale_den
    top_color, bottom_color = (10, 36, 106), (58, 110, 165)
    pixels = []
    for y in range(height):
        t = y / (height - 1)
        row = []
        for x in range(width):
            # A vertical gradient with a faint light band down the middle.
            band = max(0.0, 1.0 - abs(x - width / 2) / (width / 2)) * 0.12
            row.append(mix(mix(top_color, bottom_color, t), (255, 255, 255), band))
        pixels.append(row)
    cell = 4 * scale_num // scale_den
    text_width = (3 * 6 - 1) * cell
    draw_text(pixels, width, height, "KVL", (width - text_width) // 2,
              24 * scale_num // scale_den, cell, (255, 255, 255), (5, 18, 60))
    # Thin rules under the lettering and near the bottom.
    for y0 in (60 * scale_num // scale_den, height - 24 * scale_num // scale_den):
        for x in range(8 * scale_num // scale_den, width - 8 * scale_num // scale_den):
            pixels[y0][x] = (200, 215, 240)
    # The toolkit draws the logo with its bottom-left pixel's colour see-through:
    # a colour found nowhere else keeps every other pixel as drawn.
    pixels[height - 1][0] = (255, 0, 255)
    return width, height, pixels


def write_bmp24(path, width, height, pixels):
    stride = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for (r, g, b) in pixels[y]:
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 3780, 3780, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + data)


def icon_image(size):
    """A rounded navy square with a white K, as 32-bit BGRA rows (top first)."""
    radius = size / 5
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            cx = min(max(x + 0.5, radius), size - radius)
            cy = min(max(y + 0.5, radius), size - radius)
            inside = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius ** 2
            if inside:
                t = y / (size - 1)
                r, g, b = mix((30, 70, 160), (10, 36, 106), t)
                row.append((b, g, r, 255))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    cell = max(1, size // 10)
    glyph = GLYPHS["K"]
    left = (size - 5 * cell) // 2
    top = (size - 7 * cell) // 2
    for gy, bits in enumerate(glyph):
        for gx, bit in enumerate(bits):
            if bit == "X":
                for y in range(cell):
                    for x in range(cell):
                        rows[top + gy * cell + y][left + gx * cell + x] = (255, 255, 255, 255)
    return rows


def write_ico(path, sizes):
    images = []
    for size in sizes:
        rows = icon_image(size)
        xor = bytearray()
        for row in reversed(rows):
            for pixel in row:
                xor += bytes(pixel)
        mask_stride = ((size + 31) // 32) * 4
        mask = bytearray()
        for row in reversed(rows):
            bits = bytearray(mask_stride)
            for x, pixel in enumerate(row):
                if pixel[3] == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask),
                           0, 0, 0, 0)
        images.append((size, info + xor + mask))
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, blob in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for _, blob in images:
        out += blob
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    write_bmp24(os.path.join(HERE, "logo.bmp"), *logo(1, 1))
    write_bmp24(os.path.join(HERE, "logo_144.bmp"), *logo(3, 2))
    write_ico(os.path.join(HERE, "kvlsetup.ico"), (16, 32, 48))
