#!/usr/bin/env python3
"""The samples' timeline in a real browser: headless Chromium renders the
SVG of `brel-inspect timeline` to a PNG, which must come out at the
picture's size and not blank, with the matched colour in the middle of a
record that takes a span and the missed colour in one that takes nothing.

    timeline_browser_test.py BREL_INSPECT SAMPLES

Chromium is found on PATH (Debian's package chromium, which
`scripts/setup.sh chromium` installs). Without it the test is skipped
(status 77), except under CI (CI set), where it fails."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib

SVG = "{http://www.w3.org/2000/svg}"
MATCHED = (0x1F, 0x9D, 0x55)
MISSED = (0xD6, 0x27, 0x28)


def fail(message):
    print(f"timeline_browser_test: {message}", file=sys.stderr)
    sys.exit(1)


def read_png(path):
    """The width, height and rows of RGB(A) pixels of an 8-bit PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path} is not a PNG")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace != 0:
                fail(f"unexpected PNG format: depth {depth}, colour type {colour}")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 0xFF
        rows.append(line)
        previous = line
    return width, height, lambda x, y: tuple(rows[y][x * channels:x * channels + 3])


def middle_of(root, classes):
    """The middle of the widest element with these classes."""
    best = None
    for element in root.iter(SVG + "rect"):
        if set(classes) <= set(element.get("class", "").split()):
            width = float(element.get("width"))
            if best is None or width > best[0]:
                best = (width, element)
    if best is None:
        fail(f"no element of the classes {classes}")
    e = best[1]
    return (int(float(e.get("x")) + float(e.get("width")) / 2),
            int(float(e.get("y")) + float(e.get("height")) / 2))


def main(inspect, samples):
    chromium = shutil.which("chromium")
    if chromium is None:
        if os.environ.get("CI"):
            fail("chromium is not on PATH; scripts/setup.sh chromium installs it")
        print("chromium is not on PATH: skipped")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as work:
        for name in ("ORVANE.LNG", "session.log", "history.dat"):
            shutil.copy(os.path.join(samples, name), work)
        subprocess.run([inspect, "timeline", "--today", "2026-12-20", "session.log",
                        "history.dat", "--output", "samples.svg"], cwd=work, check=True)
        svg = os.path.join(work, "samples.svg")
        root = ElementTree.parse(svg).getroot()
        width, height = int(float(root.get("width"))), int(float(root.get("height")))
        profile = os.path.join(work, "profile")
        os.mkdir(profile)
        png = os.path.join(work, "samples.png")
        command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", f"--user-data-dir={profile}", "--hide-scrollbars",
                   "--force-device-scale-factor=1", f"--window-size={width},{height}",
                   f"--screenshot={png}", "file://" + svg]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")  # Chromium's sandbox refuses to run as root
        run = subprocess.run(command, cwd=work, capture_output=True, text=True, timeout=180)
        if run.returncode != 0 or not os.path.exists(png):
            fail(f"chromium ended with status {run.returncode}:\n{run.stderr}")
        png_width, png_height, pixel = read_png(png)
        if (png_width, png_height) != (width, height):
            fail(f"the PNG is {png_width}x{png_height}, the picture {width}x{height}")
        colours, coloured = set(), 0
        for y in range(0, height, 2):
            for x in range(0, width, 2):
                colour = pixel(x, y)
                colours.add(colour)
                coloured += colour != (255, 255, 255)
        if len(colours) < 8 or coloured < width * height // 4 // 100:
            fail(f"the PNG is blank: {len(colours)} colours, {coloured} pixels not white")
        for classes, expected in ((("record", "matched"), MATCHED),
                                  (("record", "missed"), MISSED)):
            x, y = middle_of(root, classes)
            if any(abs(a - b) > 2 for a, b in zip(pixel(x, y), expected)):
                fail(f"the pixel at ({x}, {y}) in a {' '.join(classes)} element is "
                     f"{pixel(x, y)}, not {expected}")
    print(f"rendered {width}x{height}, {len(colours)} colours: passed")


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
