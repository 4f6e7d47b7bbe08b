"""The values of a run or a study as the command line's texts.

The engine reads every value from the text the command line would be given,
and checks it exactly as the command line does, with its messages. This
module writes a Python value in that form, always as its exact value, which
the engine then rounds once to a double, as it rounds a decimal text: an
integer in decimal digits, a double in the shortest decimal that reads back
to it, a wider float (numpy.longdouble) or a Fraction in the exact decimal
it is, a sequence or array as the list of its items joined by commas, a
string as it is (so that "1..10..x2" is the command line's range). A value
with no exact decimal (Fraction(1, 3)) is refused, never rounded here. A
wrong type is a TypeError here; a wrong value is for the engine to refuse,
as ValueError.
"""

import decimal
import numbers

import numpy

__all__ = ["text_of", "single_text_of", "seed_text_of", "string_of"]


def _item_text(name, item):
    """The text of one number, or TypeError naming what it is."""
    # bool is an int to Python, but True is no count or extent.
    if isinstance(item, (bool, numpy.bool_)):
        raise TypeError(f"{name} must be a number, got the bool {item!r}")
    if isinstance(item, numbers.Integral):
        return str(int(item))
    if isinstance(item, (float, numpy.floating)):
        # Widening to a double is exact for a double or narrower (float32,
        # float16): repr() of it is the shortest decimal that reads back to
        # it, "-0.0" and "1e-05" among them. A wider float that is no
        # double is written out exactly, for the engine to round once.
        if float(item) == item or not numpy.isfinite(item):
            return repr(float(item))
        return _exact_text(name, item, *item.as_integer_ratio(), point=True)
    if isinstance(item, numbers.Rational):
        return _exact_text(name, item, item.numerator, item.denominator, point=False)
    if isinstance(item, decimal.Decimal):
        # An exact decimal stays exact: the engine rounds it once.
        return str(item)
    raise TypeError(f"{name} must be a number (an int, float, Decimal, Fraction or numpy "
                    f"number), got {type(item).__name__} {item!r}")


def _exact_text(name, item, numerator, denominator, point):
    """The exact decimal of numerator/denominator (in lowest terms, the
    denominator positive), with a decimal point where `point` (a float's
    text, which a count or a seed is refused as, as 10.0 is); ValueError
    where the denominator has a prime factor other than 2 and 5, which no
    decimal ends for."""
    twos = fives = 0
    rest = denominator
    while rest % 2 == 0:
        rest //= 2
        twos += 1
    while rest % 5 == 0:
        rest //= 5
        fives += 1
    if rest != 1:
        raise ValueError(f"{name} must be a number with an exact decimal, got {item!r}, which has "
                         f"none: round it as you mean it (float() or a Decimal) first")
    places = max(twos, fives)
    scaled = abs(numerator) * 2 ** (places - twos) * 5 ** (places - fives)  # / 10^places
    digits = str(scaled).rjust(places + 1, "0")
    whole, fraction = digits[:len(digits) - places], digits[len(digits) - places:]
    if point and not fraction:
        fraction = "0"
    sign = "-" if numerator < 0 else ""
    return f"{sign}{whole}.{fraction}" if fraction else f"{sign}{whole}"


def string_of(name, value):
    """A string as the engine takes it, in UTF-8: one that holds a lone
    surrogate (\ud800), which no UTF-8 text can say, is refused."""
    try:
        value.encode("utf-8")
    except UnicodeEncodeError:
        raise ValueError(f"{name} must be a string UTF-8 can write (no lone surrogate), "
                         f"got {value!r}") from None
    return value


def text_of(name, value):
    """`value` (a number, a string, or a sequence or numpy array of numbers)
    as the command line's text for `name`."""
    if isinstance(value, str):
        return string_of(name, value)
    if isinstance(value, numpy.ndarray):
        if value.ndim == 0:
            return _item_text(name, value.item())
        if value.ndim != 1:
            raise TypeError(f"{name} must be a one-dimensional array, got {value.ndim} dimensions")
        if value.dtype.kind not in "iuf":
            raise TypeError(f"{name} must be an array of numbers, got one of {value.dtype}")
        return ",".join(_item_text(name, item) for item in value.tolist())
    if isinstance(value, (bytes, bytearray, dict, set, frozenset)):
        raise TypeError(f"{name} must be a number, a string or a sequence of numbers, "
                        f"got {type(value).__name__}")
    try:
        items = list(value)
    except TypeError:
        items = None
    if items is None:
        return _item_text(name, value)
    return ",".join(_item_text(name, item) for item in items)


def single_text_of(name, value):
    """`value` as the text of one number, for a single run: a sequence or a
    list's text is a study's, not a run's."""
    if isinstance(value, str):
        return string_of(name, value)
    if isinstance(value, numpy.ndarray) and value.ndim == 0:
        return _item_text(name, value.item())
    return _item_text(name, value)


def seed_text_of(value, single=False):
    """The seed's text: None for None, the gas a run has without a seed
    (that of seed 1). An empty text ("", [], range(0)) is a seed's text
    too, which the engine refuses, as the command line refuses --seed ""."""
    if value is None:
        return None
    return single_text_of("seed", value) if single else text_of("seed", value)
