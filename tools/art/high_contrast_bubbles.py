#!/usr/bin/env python3
"""Writes the high-contrast bubbles, resources/Sprites/bubble_<colour>_hc.svg,
from the ordinary ones: the same body, a dark rim twice as strong, and the
colour's mark a third larger, solid white with a dark outline, drawn over
the highlight so nothing pales it. Run from the repository root after a
bubble picture changes; the results are committed like any sprite."""
import pathlib
import re

SPRITES = pathlib.Path("resources/Sprites")
COLOURS = ["red", "green", "purple", "silver", "blue", "brown", "yellow", "orange"]
DARK = "#101820"


def high_contrast(svg: str) -> str:
    # The mark: what its dark face draws (the second of its two groups).
    marks = re.findall(r'  <g fill="#[0-9A-Fa-f]{6}" fill-opacity="0\.55">(.*)</g>\n', svg)
    if len(marks) != 1:
        raise SystemExit("no single colour mark found")
    mark = re.sub(r'stroke="#[0-9A-Fa-f]{6}" stroke-opacity="0\.55"', f'stroke="{DARK}"', marks[0])
    # Drop both mark groups (light edge and dark face) and the comment.
    svg = re.sub(r'  <!-- colour mark[^\n]*\n', "", svg)
    svg = re.sub(r'  <g fill="#[0-9A-Fa-f]{6}" fill-opacity="0\.[0-9]+"[^\n]*</g>\n', "", svg)
    # A stronger rim.
    svg = re.sub(r'(<circle cx="37" cy="37" r="35" fill="none" stroke=")#[0-9A-Fa-f]{6}(" stroke-width=")2\.2"',
                 r'\g<1>' + DARK + r'\g<2>4.4"', svg)
    big = ('  <!-- colour mark, a third larger: white with a dark outline -->\n'
           f'  <g fill="#FFFFFF" stroke="{DARK}" stroke-width="2.4" stroke-linejoin="round" '
           f'transform="translate(37 37) scale(1.33) translate(-37 -37)">{mark}</g>\n')
    return svg.replace("</svg>", big + "</svg>")


for colour in COLOURS:
    source = SPRITES / f"bubble_{colour}.svg"
    (SPRITES / f"bubble_{colour}_hc.svg").write_text(high_contrast(source.read_text()))
    print(f"bubble_{colour}_hc.svg")
