"""summary() and picture(): the command line's --summary rows and its
--plot picture, from the same runs."""

import os

import pytest

import perfektgas
from conftest import assert_frame_is_csv, command_line

SUMMARIES = [
    ("10,20", "1", "1", "1", "1..3"),
    ("10..100000..x10", "1,2,4", "1", "1", "1..8"),
    ("0,1", "1", "1", "1", "1..5"),        # no particle: NaN temperatures
    ("100", "1,0,-0", "1", "1", "1..4"),   # infinite pressures of both signs
    ("1000", "10", "10", "10", "7"),       # one run a group: no deviation
    ("5", "1..3", "2", "0.5", None),
]


@pytest.mark.parametrize("count, a, b, c, seed", SUMMARIES)
def test_a_summary_is_the_command_lines(count, a, b, c, seed):
    arguments = ["--summary", "--format=csv"] + ([f"--seed={seed}"] if seed else [])
    text, _ = command_line(*arguments, "--", count, a, b, c)
    frame = perfektgas.summary(count, a, b, c, seed=seed)
    assert_frame_is_csv(frame, text, ("count", "runs"))


PICTURES = [
    ("10..100000..x10", "1,2,4", "1", "1", "1..8"),
    ("1000", "1..10", "10", "10", None),
    ("100", "1", "0.5..2..0.5", "1", "3,4"),
    ("10", "1e-304,1e-300", "1", "1", "1"),  # pressures near the greatest double
    ("10", "1.7976931348623157e308,1.7976931348623155e308", "1", "1", None),  # one ulp apart
]


@pytest.mark.parametrize("count, a, b, c, seed", PICTURES)
def test_a_picture_is_the_command_lines_file(tmp_path, count, a, b, c, seed):
    path = tmp_path / "study.svg"
    seeds = ["--seed", seed] if seed else []
    arguments = [*seeds, f"--plot={path}", count, a, b, c]
    command_line(*arguments)
    # The command line's picture is titled with its command line.
    title = " ".join(["perfektgas", *arguments])
    picture = perfektgas.picture(count, a, b, c, seed=seed, title=title)
    expected = path.read_text(encoding="utf-8")
    assert picture.svg == expected
    assert picture._repr_svg_() == expected and str(picture) == expected
    saved = tmp_path / "saved.svg"
    picture.save(saved)
    assert saved.read_bytes() == path.read_bytes()


def test_a_pictures_title_is_by_default_the_command_line_whose_plot_draws_it():
    picture = perfektgas.picture("10,100", 1, 1, 1, seed="1..2")
    assert ("<title>perfektgas --seed=1..2 --plot=perfektgas.svg -- 10,100 1 1 1</title>"
            in picture.svg)
