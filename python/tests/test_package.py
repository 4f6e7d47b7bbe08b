"""What help() and an editor see: every public name documented, and the
type stubs giving the very signatures of the functions."""

import ast
import inspect
import os

import pytest

import perfektgas

STUB = os.path.join(os.path.dirname(perfektgas.__file__), "__init__.pyi")


def stub_functions():
    tree = ast.parse(open(STUB, encoding="utf-8").read())
    return {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}


@pytest.mark.parametrize("name", perfektgas.__all__)
def test_every_public_name_is_documented_and_in_the_stub(name):
    value = getattr(perfektgas, name)
    if name != "MOST_RUNS":
        assert inspect.getdoc(value), name
    source = open(STUB, encoding="utf-8").read()
    assert f"{name}" in ast.literal_eval(source.split("__all__ = ")[1].split("\n")[0])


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


def test_the_package_carries_the_typed_marker():
    assert os.path.exists(os.path.join(os.path.dirname(perfektgas.__file__), "py.typed"))
