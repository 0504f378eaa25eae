"""The examples, run as a person runs them: examples/plot_counts.py draws a large random tree's exact
counts on a log scale into a PNG, with no display."""
import math
import os
import pathlib
import re
import subprocess
import sys

import pytest

import nolone

pytest.importorskip("matplotlib", reason="matplotlib is not installed (Debian's python3-matplotlib)")
EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def test_plot_counts_writes_a_png(tmp_path):
    output = tmp_path / "counts.png"
    environment = {name: value for name, value in os.environ.items() if name not in ("DISPLAY", "MPLBACKEND")}
    run = subprocess.run(
        [sys.executable, str(EXAMPLES / "plot_counts.py"), str(output), "--vertices", "5000", "--seed", "3"],
        capture_output=True, text=True, env=environment, timeout=120,
    )
    assert run.returncode == 0, run.stderr
    image = output.read_bytes()
    assert image[:8] == PNG_SIGNATURE and image[12:16] == b"IHDR"
    assert (int.from_bytes(image[16:20], "big"), int.from_bytes(image[20:24], "big")) == (800, 450)

    # The peak it names is that of the tree's exact counts, beyond any float.
    sys.path.insert(0, str(EXAMPLES))
    try:
        from plot_counts import random_tree
    finally:
        sys.path.remove(str(EXAMPLES))
    counts = nolone.counts(random_tree(5000, 3), modulus=None)
    peak = max(range(len(counts)), key=counts.__getitem__)
    assert counts[peak] > 10**308
    assert re.fullmatch(rf"{re.escape(str(output))}: the most ways, about 10\^{math.log10(counts[peak]):.1f}, for k = {peak}\n", run.stdout)
