#!/usr/bin/env python3
"""The timeline in a real browser: headless Chromium renders the SVG of
`brel-inspect timeline` to PNGs 800 and 1600 pixels wide, for the samples
and for their history with records 5 and 6 swapped (one thin record out of
time order), and for one-span.log against out-of-order.dat. Each must come
out scaled to the window's width (the lanes end where the view box puts
them, nothing cropped on the right), with text at 10 pixels or more at 800,
not blank, the matched colour in the middle of a record that takes a span
and the missed colour in one that takes nothing, and an out-of-order
record's own colour across it (a quarter, a half and three quarters across)
with its mark's purple just outside it. And a history of 3000 records,
whose density strips must show the column of the largest count in the
state's full colour, one of the smallest in its lighter shade, and the
scale's darkest shade.

    timeline_browser_test.py BREL_INSPECT SAMPLES [PICTURES]

With PICTURES, a directory, the PNGs at 800 pixels of the samples and of
one-span.log against out-of-order.dat are written there as the pictures of
doc/ (timeline-samples.png, timeline-out-of-order.png).

Chromium is found on PATH (Debian's package chromium, which
`scripts/setup.sh chromium` installs). Without it the test is skipped
(status 77), except under CI (CI set), where it fails."""
import math
import os
import re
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
MARK = (0x7B, 0x2C, 0xBF)
LANE = (0xF6, 0xF8, 0xFA)
TEXT = (0x24, 0x29, 0x2F)
WHITE = (255, 255, 255)
WIDTHS = (800, 1600)
SMALLEST_TEXT = 10  # pixels at 800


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


def elements(root, classes):
    """The rects with these classes, each as (x, y, width, height)."""
    found = []
    for element in root.iter(SVG + "rect"):
        if set(classes) <= set(element.get("class", "").split()):
            found.append(tuple(float(element.get(name)) for name in ("x", "y", "width", "height")))
    return found


def near(colour, expected):
    return all(abs(a - b) <= 2 for a, b in zip(colour, expected))


def render(chromium, work, svg, width, height):
    """The PNG of the picture in a window `width` by `height` pixels."""
    profile = tempfile.mkdtemp(dir=work)
    png = os.path.join(work, f"{os.path.basename(svg)}-{width}.png")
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
    return png


def check(chromium, work, svg, width, out_of_order):
    """Renders the picture `width` pixels wide and checks what it shows, with
    a record out of time order that takes nothing when `out_of_order`."""
    name = f"{os.path.basename(svg)} at {width}"
    root = ElementTree.parse(svg).getroot()
    if root.get("width") is not None or root.get("height") is not None:
        fail(f"{name}: the picture fixes its size")
    _, _, box_width, box_height = (float(v) for v in root.get("viewBox").split())
    scale = width / box_width
    height = math.ceil(box_height * scale)
    style = root.find(SVG + "style").text
    sizes = [float(size) for size in re.findall(r"font-size:([0-9.]+)px", style)]
    if min(sizes) * WIDTHS[0] / box_width < SMALLEST_TEXT:
        fail(f"{name}: text of {min(sizes)} units is under {SMALLEST_TEXT} pixels at {WIDTHS[0]}")
    png = render(chromium, work, svg, width, height)
    png_width, png_height, pixel = read_png(png)
    if (png_width, png_height) != (width, height):
        fail(f"{name}: the PNG is {png_width}x{png_height}, not {width}x{height}")
    colours, coloured = set(), 0
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            colour = pixel(x, y)
            colours.add(colour)
            coloured += colour != WHITE
    if len(colours) < 8 or coloured < width * height // 4 // 100:
        fail(f"{name}: the PNG is blank: {len(colours)} colours, {coloured} pixels not white")

    def expect(x, y, expected, what):
        px, py = int(x * scale), int(y * scale)
        if not near(pixel(px, py), expected):
            fail(f"{name}: the pixel at ({px}, {py}), {what}, is {pixel(px, py)}, not {expected}")

    # Scaled to the window: the lanes end where the view box puts them.
    lanes = elements(root, ("lane",))
    if not lanes:
        fail(f"{name}: no lane")
    x, y, w, h = lanes[0]
    expect(x + w - 4, y + h / 2, LANE, "at the right end of a lane")
    expect(x + w + 4, y + h / 2, WHITE, "right of a lane")
    right = int((box_width - 8) * scale)
    for py in range(height):
        for px in range(right, width):
            if pixel(px, py) != WHITE:
                fail(f"{name}: the pixel at ({px}, {py}) is not white: something is cropped")
    # The widest record of each state where there is one.
    for classes, expected in ((("record", "matched"), MATCHED), (("record", "missed"), MISSED)):
        for x, y, w, h in sorted(elements(root, classes), key=lambda e: e[2])[-1:]:
            expect(x + w / 2, y + h / 2, expected, f"in a {' '.join(classes)} element")
    marked = elements(root, ("record", "missed", "out-of-order"))
    if out_of_order and not marked:
        fail(f"{name}: no record out of time order that takes nothing")
    for x, y, w, h in marked:
        for part in (1, 2, 3):
            expect(x + w * part / 4, y + h / 2, MISSED, f"{part}/4 across a record out of order")
        expect(x - 1.5, y + h / 2, MARK, "left of a record out of order")
        expect(x + w + 1.5, y + h / 2, MARK, "right of a record out of order")
    return png, len(colours)


def check_shades(chromium, work, svg, width):
    """Renders a picture of density strips `width` pixels wide: the column
    of the largest count in its state's full colour, a column of the
    smallest in its shade over the lane, and the scale's darkest shade."""
    name = f"{os.path.basename(svg)} at {width}"
    root = ElementTree.parse(svg).getroot()
    _, _, box_width, box_height = (float(v) for v in root.get("viewBox").split())
    scale = width / box_width
    height = math.ceil(box_height * scale)
    _, _, pixel = read_png(render(chromium, work, svg, width, height))
    columns = []
    for element in root.iter(SVG + "rect"):
        if element.get("class") == "record-density missed":
            columns.append((float(element.get("x")), float(element.get("width")),
                            float(element.get("y")), float(element.get("height")),
                            int(element.get("data-count")), float(element.get("fill-opacity"))))
    if len(columns) < 100:
        fail(f"{name}: {len(columns)} density columns of records that take nothing")
    columns.sort()
    # The middle one of the columns of each count, away from the run's edges.
    darkest = [c for c in columns if c[4] == max(c[4] for c in columns)]
    darkest = darkest[len(darkest) // 2]
    lightest = [c for c in columns if c[4] == min(c[4] for c in columns)]
    lightest = lightest[len(lightest) // 2]
    for (x, w, y, h, count, opacity), what in ((darkest, "the largest"),
                                               (lightest, "the smallest")):
        expected = tuple(round(b + opacity * (c - b)) for b, c in zip(LANE, MISSED))
        px, py = int((x + w / 2) * scale), int((y + h / 2) * scale)
        if any(abs(a - b) > 4 for a, b in zip(pixel(px, py), expected)):
            fail(f"{name}: the column of {what} count, {count}, is {pixel(px, py)} at "
                 f"({px}, {py}), not {expected}")
    keys = [element for element in root.iter(SVG + "rect")
            if element.get("class") == "shade-key"]
    if not keys:
        fail(f"{name}: no scale")
    key = keys[-1]
    opacity = float(key.get("fill-opacity"))
    px = int((float(key.get("x")) + float(key.get("width")) / 2) * scale)
    py = int((float(key.get("y")) + float(key.get("height")) / 2) * scale)
    expected = tuple(round(255 + opacity * (c - 255)) for c in TEXT)
    if opacity != 1 or any(abs(a - b) > 4 for a, b in zip(pixel(px, py), expected)):
        fail(f"{name}: the scale's darkest shade is {pixel(px, py)} at opacity {opacity}")


def main(inspect, samples, pictures):
    chromium = shutil.which("chromium")
    if chromium is None:
        if os.environ.get("CI"):
            fail("chromium is not on PATH; scripts/setup.sh chromium installs it")
        print("chromium is not on PATH: skipped")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as work:
        for name in ("ORVANE.LNG", "session.log", "history.dat", "one-span.log",
                     "out-of-order.dat"):
            shutil.copy(os.path.join(samples, name), work)
        history = open(os.path.join(work, "history.dat"), "rb").read()
        swapped = history[:502] + history[602:702] + history[502:602] + history[702:]
        open(os.path.join(work, "swapped.dat"), "wb").write(swapped)
        # The log, the history, whether a record is out of order, and the
        # picture of doc/ its PNG at 800 pixels is.
        cases = (("session.log", "history.dat", False, "timeline-samples.png"),
                 ("session.log", "swapped.dat", True, None),
                 ("one-span.log", "out-of-order.dat", True, "timeline-out-of-order.png"))
        for log, history, out_of_order, picture in cases:
            svg = os.path.join(work, history + ".svg")
            subprocess.run([inspect, "timeline", "--today", "2026-12-20", log, history,
                            "--output", svg], cwd=work, check=True)
            for width in WIDTHS:
                png, colours = check(chromium, work, svg, width, out_of_order)
                print(f"{log} against {history}: rendered {width} pixels wide, "
                      f"{colours} colours: passed")
                if pictures is not None and picture is not None and width == WIDTHS[0]:
                    shutil.copy(png, os.path.join(pictures, picture))
        # 3000 records from 2026-12-01, after the samples' spans: 2400 a
        # minute apart, then 600 ten minutes apart.
        records = b"".join(
            struct.pack("<8xii84x", 1796083200 + (k * 60 if k < 2400 else (k - 2160) * 600), 30)
            for k in range(3000))
        open(os.path.join(work, "many.dat"), "wb").write(b"\xF1\x00" + records)
        svg = os.path.join(work, "many.dat.svg")
        subprocess.run([inspect, "timeline", "--today", "2026-12-20", "session.log", "many.dat",
                        "--output", svg], cwd=work, check=True)
        for width in WIDTHS:
            check_shades(chromium, work, svg, width)
            print(f"session.log against many.dat: density rendered {width} pixels wide: passed")

if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
         os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None)
