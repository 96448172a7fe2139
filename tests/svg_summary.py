#!/usr/bin/env python3
"""Reads an SVG picture of brel-inspect timeline and prints, as JSON, what
the tests compare with the dry run: for the elements of the classes span,
record and match, how many carry each further class; for the density strips
(span-density, record-density) the sum of their data-count per class; and
how many of the first three lack a <title> child; and the caption's
lines, joined by blanks.

Fails (status 1, a message on standard error) when the file is not
well-formed XML or is not self-contained: a script, an image, a foreign
object, a link, an external reference in an attribute or the style sheet."""
import json
import re
import sys
import xml.etree.ElementTree as ElementTree

SVG = "{http://www.w3.org/2000/svg}"


def fail(message):
    print(f"svg_summary: {message}", file=sys.stderr)
    sys.exit(1)


def main(path):
    try:
        root = ElementTree.parse(path).getroot()
    except ElementTree.ParseError as error:
        fail(f"not well-formed: {error}")
    if root.tag != SVG + "svg":
        fail(f"the root is {root.tag}, not an SVG element")
    counts = {"span": {}, "record": {}, "match": {}}
    density = {"span-density": {}, "record-density": {}}
    kinds = {"span": 0, "record": 0, "match": 0}
    untitled = 0
    caption = []
    for element in root.iter():
        tag = element.tag.removeprefix(SVG)
        if tag in ("script", "image", "foreignObject", "a", "iframe", "use"):
            fail(f"it holds a <{tag}> element")
        for name, value in element.attrib.items():
            if name.endswith("href") or name.startswith("on"):
                fail(f"attribute {name} on <{tag}>")
            for reference in re.findall(r"url\(([^)]*)\)", value):
                if not reference.startswith("#"):
                    fail(f"external reference url({reference})")
        if tag == "style":
            text = element.text or ""
            if "@import" in text or "@font-face" in text:
                fail("the style sheet loads something")
            for reference in re.findall(r"url\(([^)]*)\)", text):
                if not reference.startswith("#"):
                    fail(f"external reference url({reference}) in the style sheet")
        classes = element.get("class", "").split()
        if tag == "text" and "warning" in classes:
            caption.append(element.text or "")
        for kind in kinds:
            if kind in classes:
                kinds[kind] += 1
                for other in classes:
                    if other != kind:
                        counts[kind][other] = counts[kind].get(other, 0) + 1
                if element.find(SVG + "title") is None:
                    untitled += 1
        for kind in density:
            if kind in classes:
                for other in classes:
                    if other != kind:
                        count = int(element.get("data-count"))
                        density[kind][other] = density[kind].get(other, 0) + count
    print(json.dumps({"elements": kinds, "classes": counts, "density": density,
                      "untitled": untitled, "caption": " ".join(caption)}, sort_keys=True))


if __name__ == "__main__":
    main(sys.argv[1])
