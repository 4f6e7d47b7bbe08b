"""The example notebook (docs/examples/first-study.ipynb) run top to
bottom in a kernel on this Python, as a newcomer runs it: every cell runs,
and its outputs are the program's: the study's rows its CSV, the picture
its SVG, a run a table of its three values, a plot an image."""

import json
import os
import sys

import nbclient
import nbformat
import pandas
import pytest

import perfektgas
from conftest import assert_frame_is_csv, command_line

NOTEBOOK = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "docs",
                        "examples", "first-study.ipynb")


@pytest.fixture(scope="module")
def run(tmp_path_factory):
    """The notebook as run, and the kernel's `rows` in a pickle beside it."""
    folder = tmp_path_factory.mktemp("notebook")
    # A kernel of this very Python (a kernelspec of its own, found first on
    # JUPYTER_PATH), matplotlib left to draw inline.
    kernel_folder = folder / "kernels" / "this-python"
    kernel_folder.mkdir(parents=True)
    (kernel_folder / "kernel.json").write_text(json.dumps({
        "argv": [sys.executable, "-m", "ipykernel_launcher", "-f", "{connection_file}"],
        "display_name": "this Python", "language": "python"}))
    saved = {name: os.environ.get(name) for name in ("JUPYTER_PATH", "MPLBACKEND")}
    os.environ["JUPYTER_PATH"] = str(folder)
    os.environ.pop("MPLBACKEND", None)
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    assert not any(cell.get("outputs") for cell in notebook.cells), "kept without outputs"
    client = nbclient.NotebookClient(notebook, kernel_name="this-python", timeout=120,
                                     resources={"metadata": {"path": str(folder)}})
    rows = folder / "rows.pickle"
    try:
        with client.setup_kernel():
            for index, cell in enumerate(notebook.cells):
                client.execute_cell(cell, index)
            # The kernel's rows, by a cell of the test's own, taken out again.
            notebook.cells.append(nbformat.v4.new_code_cell(f"rows.to_pickle({str(rows)!r})"))
            client.execute_cell(notebook.cells[-1], len(notebook.cells) - 1)
            notebook.cells.pop()
    finally:
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
    return notebook, pandas.read_pickle(rows)


def outputs_of(notebook, source_start):
    """The outputs of the one code cell whose source starts so."""
    (cell,) = [cell for cell in notebook.cells
               if cell.cell_type == "code" and cell.source.startswith(source_start)]
    assert not [output for output in cell.outputs if output.output_type == "error"]
    return cell.outputs


def data_of(outputs, kind):
    return [output.data[kind] for output in outputs
            if output.output_type in ("execute_result", "display_data") and kind in output.data]


def test_the_studys_rows_are_the_programs_csv(run):
    _, rows = run
    text, _ = command_line("--format=csv", "--seed=1..8", "--", "10..100000..x10", "1,2,4", "1",
                           "1")
    assert_frame_is_csv(rows, text, {"seed", "count", "strokes"})


def test_the_picture_is_shown_inline_as_the_programs_svg(run):
    notebook, _ = run
    (svg,) = data_of(outputs_of(notebook, "perfektgas.picture("), "image/svg+xml")
    assert svg == perfektgas.picture("10..100000..x10", [1, 2, 4], 1, 1, seed="1..8").svg


def test_a_run_is_shown_as_a_table_of_its_three_values(run):
    notebook, _ = run
    report = perfektgas.run(1000, 10, 10, 10, seed=5)
    (table,) = data_of(outputs_of(notebook, "report = "), "text/html")
    assert table == "<table>" + "".join(
        f"<tr><th>{name}</th><td>{value!r}</td></tr>"
        for name, value in zip(("pressure", "temperature", "strokes"), report)) + "</table>"


def test_the_cluster_gives_the_same_rows_and_pandas_draws_a_plot(run):
    notebook, _ = run
    assert data_of(outputs_of(notebook, "from dask.distributed"), "text/plain") == ["True"]
    assert data_of(outputs_of(notebook, "means = "), "image/png")


def test_every_cell_ran_without_an_error(run):
    notebook, _ = run
    for cell in notebook.cells:
        if cell.cell_type == "code":
            assert cell.outputs is not None
            assert not [output for output in cell.outputs if output.output_type == "error"], \
                cell.source
