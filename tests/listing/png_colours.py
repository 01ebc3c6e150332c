"""Counts the pixels of each colour of a PNG that headless Chromium wrote
(8-bit RGB or RGBA, not interlaced), with nothing beyond Python's own
zlib, so that a test can say which colours a page drew.
    python3 png_colours.py SHOT.png RRGGBB...  prints "RRGGBB COUNT" per colour"""
import struct
import sys
import zlib


def pixels(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is no PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: depth {depth}, colour type {colour}, interlace {interlace}")
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    previous = bytearray(stride)
    row_start = 0
    for _ in range(height):
        kind = raw[row_start]
        line = bytearray(raw[row_start + 1:row_start + 1 + stride])
        row_start += 1 + stride
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        for x in range(width):
            yield bytes(line[x * step:x * step + 3])
        previous = line


def main():
    counts = {}
    for p in pixels(sys.argv[1]):
        counts[p] = counts.get(p, 0) + 1
    for wanted in sys.argv[2:]:
        print(wanted, counts.get(bytes.fromhex(wanted), 0))


if __name__ == "__main__":
    main()
