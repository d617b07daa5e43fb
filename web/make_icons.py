#!/usr/bin/env python3
"""Makes the web app's icons from the game's wumble: the sprite scaled up by
whole pixels (kept sharp) onto a square of the page's theme colour.

  make_icons.py SPRITE.png OUT_FOLDER SIZE...

writes OUT_FOLDER/icon-SIZE.png for each SIZE. Reads 8-bit RGBA PNGs without
interlacing, as the game's sprites are.
"""
import struct
import sys
import zlib

BACKGROUND = (0x22, 0x33, 0x44, 0xFF)  # the manifest's theme colour, #223344


def read_png(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        sys.exit(f'make_icons: {path} is not a PNG file')
    at, idat, header = 8, b'', None
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    if not header or header[2:5] != (8, 6, 0) or header[6] != 0:
        sys.exit(f'make_icons: {path} is not an 8-bit RGBA PNG without interlacing')
    width, height = header[:2]
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(line)
        previous = line
    return width, height, rows


def write_png(path, size, pixels):
    raw = b''.join(b'\0' + bytes(row) for row in pixels)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def icon(sprite, size):
    width, height, rows = sprite
    scale = max(1, int(size * 0.75) // max(width, height))
    left, top = (size - width * scale) // 2, (size - height * scale) // 2
    out = []
    for y in range(size):
        row = bytearray(BACKGROUND * size)
        sy = (y - top) // scale
        if 0 <= y - top and sy < height:
            for x in range(left, left + width * scale):
                r, g, b, a = rows[sy][(x - left) // scale * 4:(x - left) // scale * 4 + 4]
                for c, value in enumerate((r, g, b)):  # over the background by the sprite's alpha
                    row[x * 4 + c] = (value * a + BACKGROUND[c] * (255 - a)) // 255
        out.append(row)
    return out


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    sprite = read_png(sys.argv[1])
    for size in map(int, sys.argv[3:]):
        write_png(f'{sys.argv[2]}/icon-{size}.png', size, icon(sprite, size))


if __name__ == '__main__':
    main()
