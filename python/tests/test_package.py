"""What help() and an editor see: every public name documented, and the
type stubs giving the very signatures of the functions."""

import ast
import inspect
import os

import pytest

import perfektgas

STUB = os.path.join(os.path.dirname(perfektgas.__file__), "__init__.pyi")


def stub():
    with open(STUB, encoding="utf-8") as file:
        return ast.parse(file.read())


def stub_functions():
    return {node.name: node for node in stub().body if isinstance(node, ast.FunctionDef)}


def stub_names():
    """The names the stub's __all__ lists."""
    for node in stub().body:
        if isinstance(node, ast.Assign) and [t.id for t in node.targets] == ["__all__"]:
            return ast.literal_eval(node.value)
    return []


def test_the_stub_lists_the_packages_public_names():
    assert stub_names() == perfektgas.__all__


@pytest.mark.parametrize("name", [name for name in perfektgas.__all__ if name != "MOST_RUNS"])
def test_every_public_name_is_documented(name):
    assert inspect.getdoc(getattr(perfektgas, name)), name


@pytest.mark.parametrize("name", ["run", "study", "summary", "picture"])
def test_the_stub_has_each_functions_signature(name):
    stub = stub_functions()[name]
    parameters = inspect.signature(getattr(perfektgas, name)).parameters.values()
    positional = [p.name for p in parameters if p.kind is p.POSITIONAL_OR_KEYWORD]
    keywords = [p.name for p in parameters if p.kind is p.KEYWORD_ONLY]
    assert [a.arg for a in stub.args.args] == positional
    assert [a.arg for a in stub.args.kwonlyargs] == keywords
    assert positional == ["count", "a", "b", "c"]
    assert keywords[:4] == ["seed", "generator", "threads", "progress"]


def test_the_stub_has_the_particles_signature():
    stub = stub_functions()["particles"]
    parameters = inspect.signature(perfektgas.particles).parameters.values()
    assert [a.arg for a in stub.args.args] == ["count", "index"] == [
        p.name for p in parameters if p.kind is p.POSITIONAL_OR_KEYWORD]
    assert [a.arg for a in stub.args.kwonlyargs] == ["seed", "generator"] == [
        p.name for p in parameters if p.kind is p.KEYWORD_ONLY]


def test_the_package_carries_the_typed_marker():
    assert os.path.exists(os.path.join(os.path.dirname(perfektgas.__file__), "py.typed"))
