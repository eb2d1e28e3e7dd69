#!/usr/bin/env python3
"""Draws the program's two images and writes them in the formats the window layer
loads: app/resources/icon128.ico (two 32x32 images, 16 and 256 colours) and
app/resources/bitmap129.bmp (15x17, 16 colours); and the 256-colour icon once more as
app/resources/kovrane.png (32x32 with transparency), the icon that the desktop's
menu shows. Standard library only; the output depends on nothing but this script,
so running it again gives the same bytes."""

import os
import struct
import sys
import zlib

# The standard 16-colour palette, as (red, green, blue).
PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_RED, DARK_BLUE, LIGHT_GREY, DARK_GREY, RED, YELLOW, BLUE, WHITE = 0, 1, 4, 7, 8, 9, 11, 12, 15

# The 256-colour palette: the 16 standard colours, a 6x6x6 colour cube, then greys.
PALETTE256 = list(PALETTE16)
for r in range(6):
    for g in range(6):
        for b in range(6):
            PALETTE256.append((r * 51, g * 51, b * 51))
while len(PALETTE256) < 256:
    level = 8 + (len(PALETTE256) - 232) * 10
    PALETTE256.append((level, level, level))


def cube(r, g, b):
    """Index of a colour of the cube, each component 0..5."""
    return 16 + r * 36 + g * 6 + b


class Canvas:
    """A grid of palette indices, row 0 at the top; None is transparent."""

    def __init__(self, width, height, fill):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, left, top, right, bottom, colour):
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                self.set(x, y, colour)

    def line(self, x0, y0, x1, y1, colour):
        """Bresenham, both end points included."""
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        error = dx + dy
        while True:
            self.set(x0, y0, colour)
            if x0 == x1 and y0 == y1:
                return
            doubled = 2 * error
            if doubled >= dy:
                error += dy
                x0 += sx
            if doubled <= dx:
                error += dx
                y0 += sy


def draw_sheet(canvas, left, top, right, bottom, fold, paper, edge, shade):
    """A sheet of paper with its top right corner folded over."""
    canvas.rect(left, top, right, bottom, paper)
    for i in range(fold):  # cut off the corner
        for x in range(right - fold + 1 + i, right + 1):
            canvas.set(x, top + i, None)
    canvas.line(left, top, right - fold, top, edge)
    canvas.line(left, top, left, bottom, edge)
    canvas.line(left, bottom, right, bottom, edge)
    canvas.line(right, top + fold, right, bottom, edge)
    canvas.line(right - fold, top, right, top + fold, edge)
    for i in range(1, fold):  # the folded flap
        for x in range(right - fold + 1, right - fold + 1 + i):
            canvas.set(x, top + i, shade)
    canvas.line(right - fold, top, right - fold, top + fold, edge)
    canvas.line(right - fold, top + fold, right, top + fold, edge)


def icon_picture(colours256):
    """The program icon: a graph of a curve through its boundary values on a sheet."""
    c = Canvas(32, 32, None)
    shade = cube(4, 4, 4) if colours256 else LIGHT_GREY
    draw_sheet(c, 3, 1, 28, 30, 6, WHITE, BLACK, shade)
    if colours256:  # a faint grid on the better icon
        grid = cube(4, 5, 5)
        for x in range(10, 27, 4):
            c.line(x, 9, x, 25, grid)
        for y in range(9, 26, 4):
            c.line(7, y, 26, y, grid)
    # axes with arrowheads
    c.line(7, 26, 26, 26, BLACK)
    c.line(7, 8, 7, 26, BLACK)
    c.line(6, 9, 8, 9, BLACK)
    c.line(25, 25, 25, 27, BLACK)
    # a sagging curve between two boundary values
    curve = [(8, 12), (10, 16), (12, 19), (14, 21), (16, 22), (18, 22), (20, 20), (22, 17), (24, 13)]
    colour = cube(0, 0, 4) if colours256 else BLUE
    for (x0, y0), (x1, y1) in zip(curve, curve[1:]):
        c.line(x0, y0, x1, y1, colour)
        c.line(x0, y0 + 1, x1, y1 + 1, colour)
    boundary = cube(5, 0, 0) if colours256 else RED
    for x, y in (curve[0], curve[-1]):
        c.rect(x - 1, y - 1, x + 1, y + 1, boundary)
    return c


def bitmap_picture():
    """The button picture: a white sheet with a pen across it, on light grey."""
    c = Canvas(15, 17, LIGHT_GREY)
    draw_sheet(c, 1, 1, 11, 15, 3, WHITE, BLACK, LIGHT_GREY)
    for y in (5, 7, 9, 11, 13):  # lines of writing
        c.line(3, y, 8 if y != 13 else 6, y, DARK_GREY)
    # the pen, from the top right down to its tip on the sheet
    c.line(13, 2, 6, 11, YELLOW)
    c.line(14, 3, 7, 12, YELLOW)
    c.line(14, 2, 7, 11, DARK_RED)
    c.set(13, 1, DARK_BLUE)
    c.set(14, 1, DARK_BLUE)
    c.set(14, 2, DARK_BLUE)
    c.set(6, 12, BLACK)
    c.set(5, 13, BLACK)
    return c


def row_bytes(indices, bits):
    """One row of palette indices packed at `bits` per pixel, padded to 4 bytes."""
    out = bytearray()
    per_byte = 8 // bits
    for start in range(0, len(indices), per_byte):
        value = 0
        for i in range(per_byte):
            index = indices[start + i] if start + i < len(indices) else 0
            value |= index << (8 - bits * (i + 1))
        out.append(value)
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def dib(canvas, bits, palette, with_mask):
    """A device-independent bitmap: header, palette, pixels from the bottom row up
    and, for an icon, the 1 bpp transparency mask (height doubled in the header)."""
    height = canvas.height * (2 if with_mask else 1)
    header = struct.pack('<IiiHHIIiiII', 40, canvas.width, height, 1, bits, 0, 0, 0, 0,
                         len(palette), 0)
    colours = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)
    rows = reversed(canvas.pixels)
    pixels = b''.join(row_bytes([0 if p is None else p for p in row], bits) for row in rows)
    mask = b''
    if with_mask:
        mask = b''.join(row_bytes([1 if p is None else 0 for p in row], 1) for row in reversed(canvas.pixels))
    return header + colours + pixels + mask


def ico(images):
    """An icon file of (canvas, bits, palette) images."""
    blobs = [dib(canvas, bits, palette, True) for canvas, bits, palette in images]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (canvas, bits, palette), blob in zip(images, blobs):
        colour_count = len(palette) if len(palette) < 256 else 0
        out += struct.pack('<BBBBHHII', canvas.width, canvas.height, colour_count, 0, 1, bits,
                           len(blob), offset)
        offset += len(blob)
    return out + b''.join(blobs)


def bmp(canvas, bits, palette):
    blob = dib(canvas, bits, palette, False)
    pixel_offset = 14 + 40 + 4 * len(palette)
    return struct.pack('<2sIHHI', b'BM', 14 + len(blob), 0, 0, pixel_offset) + blob


def png(canvas, palette):
    """A PNG file, 8-bit RGBA; transparent where the canvas is None."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    raw = bytearray()
    for row in canvas.pixels:
        raw.append(0)  # no filter
        for p in row:
            raw += bytes((0, 0, 0, 0)) if p is None else bytes(palette[p]) + b'\xff'
    header = struct.pack('>IIBBBBB', canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(bytes(raw), 9))
            + chunk(b'IEND', b''))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'app', 'resources')
    os.makedirs(folder, exist_ok=True)
    icon = ico([(icon_picture(False), 4, PALETTE16), (icon_picture(True), 8, PALETTE256)])
    with open(os.path.join(folder, 'icon128.ico'), 'wb') as f:
        f.write(icon)
    with open(os.path.join(folder, 'bitmap129.bmp'), 'wb') as f:
        f.write(bmp(bitmap_picture(), 4, PALETTE16))
    with open(os.path.join(folder, 'kovrane.png'), 'wb') as f:
        f.write(png(icon_picture(True), PALETTE256))


if __name__ == '__main__':
    main()
