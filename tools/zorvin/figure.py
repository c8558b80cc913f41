"""Figure sizes and the style that goes with them, for every figure of
zorvin-plot.

A size is ``column`` (3.5 x 2.6 inches, a column of a two-column paper),
``page`` (7 x 3.6 inches, the width of such a page) or WIDTHxHEIGHT in
pixels (on a screen, 100 dots per inch).  The paper sizes set their fonts
in points to match a paper's text (8 and 9 points), thinner lines and
smaller markers, and write PNG at 300 dots per inch; PDF and SVG are drawn
as vectors, PDF with its fonts embedded as TrueType, as publishers ask.
The output format follows the extension of the output file: .png, .pdf or
.svg.  matplotlib is imported only when a figure is made.
"""

from __future__ import annotations

import argparse
import contextlib
import dataclasses
from typing import Any, Iterator

FORMATS = (".png", ".pdf", ".svg")


class PlotError(Exception):
    """The figure cannot be made from this input; the message says why."""


@dataclasses.dataclass(frozen=True)
class Size:
    """A figure's size in inches, its resolution and its base font size;
    `paper` for the sizes meant for print."""
    width: float
    height: float
    dpi: int
    font: float
    paper: bool

    def style(self) -> dict[str, float]:
        """matplotlib settings for figures of this size."""
        if not self.paper:
            return {"pdf.fonttype": 42}
        return {"font.size": self.font, "axes.titlesize": self.font,
                "axes.labelsize": self.font, "legend.fontsize": self.font - 1,
                "xtick.labelsize": self.font - 1, "ytick.labelsize": self.font - 1,
                "lines.linewidth": 1.0, "lines.markersize": 4, "axes.linewidth": 0.6,
                "xtick.major.width": 0.6, "ytick.major.width": 0.6,
                "legend.handlelength": 1.6, "legend.borderaxespad": 0.3,
                "pdf.fonttype": 42, "savefig.pad_inches": 0.02}


PAPER_SIZES = {"column": Size(3.5, 2.6, 300, 8, True), "page": Size(7.0, 3.6, 300, 9, True)}
SCREEN_DPI = 100


def parse_size(text: str) -> Size:
    """--size: column, page or WIDTHxHEIGHT in pixels."""
    if text in PAPER_SIZES:
        return PAPER_SIZES[text]
    try:
        w, h = (int(v) for v in text.lower().split("x"))
    except ValueError:
        raise argparse.ArgumentTypeError("expected column, page or WIDTHxHEIGHT in pixels, "
                                         "e.g. 1200x800") from None
    if not (100 <= w <= 10000 and 100 <= h <= 10000):
        raise argparse.ArgumentTypeError("width and height from 100 to 10000 pixels")
    return Size(w / SCREEN_DPI, h / SCREEN_DPI, SCREEN_DPI, 10, False)


@contextlib.contextmanager
def figure(size: Size, rows: int = 1, cols: int = 1, **kw: Any) -> Iterator[tuple[Any, Any]]:
    """``with figure(size) as (fig, axes):`` a figure in the size's style,
    closed when the block ends; axes is a rows x cols list of lists."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    with matplotlib.rc_context(size.style()):
        fig, axes = plt.subplots(rows, cols, figsize=(size.width, size.height), dpi=size.dpi,
                                 layout="constrained", squeeze=False, **kw)
        try:
            yield fig, axes
        finally:
            plt.close(fig)


def save(fig: Any, out: str, size: Size) -> None:
    """Write the figure in the format of `out`'s extension."""
    fig.savefig(out, dpi=size.dpi)
