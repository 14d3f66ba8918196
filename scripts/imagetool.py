#!/usr/bin/env python3
"""Image conversions for the Windows build, on the standard library alone.

  imagetool.py art SVG_DIR OUT_DIR   renders res/art/*.svg (rsvg-convert) to bitmaps on white,
                                     the window icon (128) to an .ico, and writes art.rc
  imagetool.py xwd2png IN.xwd OUT.png [X Y W H]   (only that part of the screen)
"""
import os
import struct
import subprocess
import sys
import zlib

ICON_ID = 128
BITMAP_WIDTH = 128  # the artwork is drawn scaled down into its control


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if depth != 8 or ctype not in (2, 6) or interlace:
        raise ValueError(path + ": only 8-bit RGB/RGBA, not interlaced")
    bpp = 4 if ctype == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        f = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pr) & 255
        rows.append(line)
        prev = line
    pixels = []  # rows of (r, g, b) on white
    for line in rows:
        out = []
        for x in range(width):
            r, g, b = line[x * bpp:x * bpp + 3]
            if bpp == 4:
                al = line[x * bpp + 3]
                r = (r * al + 255 * (255 - al)) // 255
                g = (g * al + 255 * (255 - al)) // 255
                b = (b * al + 255 * (255 - al)) // 255
            out.append((r, g, b))
        pixels.append(out)
    return width, height, pixels


def write_bmp(path, width, height, pixels):
    pad = (4 - (width * 3) % 4) % 4
    body = bytearray()
    for row in reversed(pixels):
        for r, g, b in row:
            body += bytes((b, g, r))
        body += b"\0" * pad
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    open(path, "wb").write(header + info + body)


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + bytes(r) for r in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)


def render(svg, png, width=None, size=None, background=True):
    cmd = ["rsvg-convert"]
    if background:
        cmd += ["-b", "white"]
    if size:
        cmd += ["-w", str(size), "-h", str(size)]
    else:
        cmd += ["-w", str(width)]
    subprocess.run(cmd + ["-o", png, svg], check=True)


def art(src, out):
    os.makedirs(out, exist_ok=True)
    out = os.path.abspath(out)

    def rc_path(name):
        return '"' + os.path.join(out, name).replace("\\", "/") + '"'

    lines = ['1 24 ' + rc_path("telvarionpc.manifest")]
    for name in sorted(os.listdir(src)):
        if not name.endswith(".svg"):
            continue
        rid = int(name[:-4])
        png = os.path.join(out, "%d.png" % rid)
        render(os.path.join(src, name), png, width=BITMAP_WIDTH)
        w, h, px = read_png(png)
        write_bmp(os.path.join(out, "%d.bmp" % rid), w, h, px)
        lines.append('%d BITMAP %s' % (rid, rc_path("%d.bmp" % rid)))
        if rid == ICON_ID:
            # PNG images inside the .ico, transparent, in the sizes the shell asks for.
            images = []
            for size in (16, 32, 48, 256):
                p = os.path.join(out, "icon%d.png" % size)
                render(os.path.join(src, name), p, size=size, background=False)
                images.append((size, open(p, "rb").read()))
            head = struct.pack("<HHH", 0, 1, len(images))
            offset = 6 + 16 * len(images)
            entries, blobs = b"", b""
            for size, blob in images:
                dim = 0 if size >= 256 else size
                entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset)
                offset += len(blob)
                blobs += blob
            open(os.path.join(out, "%d.ico" % rid), "wb").write(head + entries + blobs)
            lines.append('%d ICON %s' % (rid, rc_path("%d.ico" % rid)))
    open(os.path.join(out, "telvarionpc.manifest"), "w").write(MANIFEST)
    open(os.path.join(out, "art.rc"), "w").write("\n".join(lines) + "\n")


MANIFEST = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <assemblyIdentity type="win32" name="TelvarionPC" version="1.0.0.0"/>
  <dependency><dependentAssembly>
    <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
      processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
  </dependentAssembly></dependency>
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3"><security><requestedPrivileges>
    <requestedExecutionLevel level="asInvoker" uiAccess="false"/>
  </requestedPrivileges></security></trustInfo>
</assembly>
"""


def xwd2png(src, dst, crop=None):
    data = open(src, "rb").read()
    h = struct.unpack(">25I", data[:100])
    header_size, version, _, depth, width, height = h[0], h[1], h[2], h[3], h[4], h[5]
    byte_order, bits_per_pixel, bytes_per_line = h[7], h[11], h[12]
    red_mask, green_mask, blue_mask = h[14], h[15], h[16]
    ncolors = h[19]
    if version != 7 or bits_per_pixel not in (24, 32):
        raise ValueError("only 24/32-bit XWD images")
    size = bits_per_pixel // 8
    pos = header_size + 12 * ncolors
    order = "little" if byte_order == 0 else "big"

    def shift(mask):
        s = 0
        while mask and not (mask >> s) & 1:
            s += 1
        return s

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    x0, y0, cw, ch = 0, 0, width, height
    if crop:
        x0, y0, cw, ch = crop
        x0, y0 = max(0, min(x0, width - 1)), max(0, min(y0, height - 1))
        cw, ch = max(1, min(cw, width - x0)), max(1, min(ch, height - y0))
    rows = []
    for y in range(y0, y0 + ch):
        start = pos + y * bytes_per_line + x0 * size
        line = data[start:start + cw * size]
        out = bytearray(cw * 3)
        for x in range(cw):
            v = int.from_bytes(line[x * size:x * size + size], order)
            out[3 * x] = (v & red_mask) >> rs
            out[3 * x + 1] = (v & green_mask) >> gs
            out[3 * x + 2] = (v & blue_mask) >> bs
        rows.append(out)
    write_png(dst, cw, ch, rows)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "art":
        art(sys.argv[2], sys.argv[3])
    elif len(sys.argv) in (4, 8) and sys.argv[1] == "xwd2png":
        xwd2png(sys.argv[2], sys.argv[3], [int(v) for v in sys.argv[4:8]] or None)
    else:
        sys.exit(__doc__)
