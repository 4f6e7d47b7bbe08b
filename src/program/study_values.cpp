#include "program/study_values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "program/failure.h"
#include "program/quote.h"

namespace {

// Decimal digits of a whole number, least significant first, with no zero
// as the last (most significant) one; zero has none.
using Digits = std::vector<std::uint8_t>;

void Trim(Digits &digits) {
  while (!digits.empty() && digits.back() == 0) digits.pop_back();
}

int CompareDigits(const Digits &x, const Digits &y) {
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  for (std::size_t i = x.size(); i-- > 0;) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

Digits AddDigits(const Digits &x, const Digits &y) {
  Digits sum;
  unsigned carry = 0;
  for (std::size_t i = 0; i < std::max(x.size(), y.size()) || carry != 0; ++i) {
    const unsigned digit = carry + (i < x.size() ? x[i] : 0u) + (i < y.size() ? y[i] : 0u);
    sum.push_back(static_cast<std::uint8_t>(digit % 10));
    carry = digit / 10;
  }
  Trim(sum);
  return sum;
}

// Needs x >= y; leaves x - y in x.
void SubtractDigits(Digits &x, const Digits &y) {
  int borrow = 0;
  for (std::size_t i = 0; i < x.size() && (i < y.size() || borrow != 0); ++i) {
    int digit = x[i] - borrow - (i < y.size() ? y[i] : 0);
    borrow = digit < 0 ? 1 : 0;
    x[i] = static_cast<std::uint8_t>(digit + 10 * borrow);
  }
  Trim(x);
}

Digits MultiplyDigits(const Digits &x, const Digits &y) {
  if (x.empty() || y.empty()) return {};
  // Each place gathers at most 81 per digit of the shorter factor before
  // the carries: far below the range of 64 bits for any text a list holds.
  std::vector<std::uint64_t> places(x.size() + y.size(), 0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::size_t j = 0; j < y.size(); ++j) places[i + j] += std::uint64_t{x[i]} * y[j];
  }
  Digits product(places.size() + 1, 0);
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const std::uint64_t place = places[i] + carry;
    product[i] = static_cast<std::uint8_t>(place % 10);
    carry = place / 10;
  }
  for (std::size_t i = places.size(); carry != 0; ++i, carry /= 10) {
    if (i == product.size()) product.push_back(0);
    product[i] = static_cast<std::uint8_t>(carry % 10);
  }
  Trim(product);
  return product;
}

Digits Shifted(const Digits &digits, std::size_t zeros) {
  if (digits.empty()) return {};
  Digits shifted(zeros, 0);
  shifted.insert(shifted.end(), digits.begin(), digits.end());
  return shifted;
}

// floor(x / y) for y > 0, and whether anything remained: long division,
// one decimal place at a time.
std::pair<Digits, bool> DivideDigits(const Digits &x, const Digits &y) {
  Digits quotient(x.size(), 0);
  Digits rest;
  for (std::size_t i = x.size(); i-- > 0;) {
    rest.insert(rest.begin(), x[i]);
    Trim(rest);
    std::uint8_t times = 0;
    while (CompareDigits(rest, y) >= 0) {
      SubtractDigits(rest, y);
      ++times;
    }
    quotient[i] = times;
  }
  Trim(quotient);
  return {quotient, !rest.empty()};
}

// A non-negative number digits × 10^exponent, exactly. Normalized, its
// least significant digit is not 0 either, and zero has exponent 0.
struct Magnitude {
  Digits digits;
  std::int64_t exponent = 0;

  [[nodiscard]] bool Zero() const { return digits.empty(); }
  // The power of ten of the leading digit; needs a number other than zero.
  [[nodiscard]] std::int64_t Top() const {
    return exponent + static_cast<std::int64_t>(digits.size()) - 1;
  }
};

Magnitude Normalized(Magnitude m) {
  Trim(m.digits);
  std::size_t low = 0;
  while (low < m.digits.size() && m.digits[low] == 0) ++low;
  m.digits.erase(m.digits.begin(), m.digits.begin() + static_cast<std::ptrdiff_t>(low));
  m.exponent = m.digits.empty() ? 0 : m.exponent + static_cast<std::int64_t>(low);
  return m;
}

// The digits of m in units of 10^exponent, which is at most m's exponent.
Digits In(const Magnitude &m, std::int64_t exponent) {
  return Shifted(m.digits, static_cast<std::size_t>(m.exponent - exponent));
}

int Compare(const Magnitude &x, const Magnitude &y) {
  if (x.Zero() || y.Zero()) return (x.Zero() ? 0 : 1) - (y.Zero() ? 0 : 1);
  if (x.Top() != y.Top()) return x.Top() < y.Top() ? -1 : 1;
  const std::int64_t unit = std::min(x.exponent, y.exponent);
  return CompareDigits(In(x, unit), In(y, unit));
}

Magnitude Add(const Magnitude &x, const Magnitude &y) {
  const std::int64_t unit = std::min(x.exponent, y.exponent);
  return Normalized({AddDigits(In(x, unit), In(y, unit)), unit});
}

// Needs x >= y.
Magnitude Subtract(const Magnitude &x, const Magnitude &y) {
  const std::int64_t unit = std::min(x.exponent, y.exponent);
  Digits difference = In(x, unit);
  SubtractDigits(difference, In(y, unit));
  return Normalized({difference, unit});
}

Magnitude Multiply(const Magnitude &x, const Magnitude &y) {
  return Normalized({MultiplyDigits(x.digits, y.digits), x.exponent + y.exponent});
}

// One unit in the last place of digits × 10^exponent.
Magnitude Unit(std::int64_t exponent) { return {{1}, exponent}; }

// m to its `precision` leading digits: toward zero, or, when `up`, away
// from it where any digit is dropped (a normalized number's dropped digits
// end in one that is not 0). The exact value lies between the two.
Magnitude Rounded(Magnitude m, std::size_t precision, bool up) {
  if (m.digits.size() <= precision) return m;
  const std::size_t dropped = m.digits.size() - precision;
  m.digits.erase(m.digits.begin(), m.digits.begin() + static_cast<std::ptrdiff_t>(dropped));
  m.exponent += static_cast<std::int64_t>(dropped);
  return up ? Add(Normalized(m), Unit(m.exponent)) : Normalized(m);
}

// x / y (y not zero) to `precision` digits, toward zero or away from it.
Magnitude Quotient(const Magnitude &x, const Magnitude &y, std::size_t precision, bool up) {
  if (x.Zero()) return {};
  const std::size_t wanted = precision + y.digits.size() + 1;
  const std::size_t scale = wanted > x.digits.size() ? wanted - x.digits.size() : 0;
  auto [quotient, rest] = DivideDigits(Shifted(x.digits, scale), y.digits);
  const std::int64_t unit = x.exponent - y.exponent - static_cast<std::int64_t>(scale);
  Magnitude m = Normalized({std::move(quotient), unit});
  if (up && rest) m = Add(m, Unit(unit));
  return Rounded(m, precision, up);
}

// f^k to `precision` digits, every product rounded the same way, so that
// the result lies on that side of the exact power.
Magnitude Power(Magnitude f, std::uint64_t k, std::size_t precision, bool up) {
  Magnitude power = Unit(0);
  while (k != 0) {
    if ((k & 1) != 0) power = Rounded(Multiply(power, f), precision, up);
    k >>= 1;
    if (k != 0) f = Rounded(Multiply(f, f), precision, up);
  }
  return power;
}

struct Decimal {
  bool negative = false;  // kept for zero too: "-0" reads as -0.0
  Magnitude magnitude;
};

// Powers of ten a bound, step or factor may have, far beyond the range of
// a double either way, so that no exact sum needs more than some thousand
// digits.
constexpr std::int64_t kReach = 1000;

// A decimal number as formatted extraction reads one: a sign, digits with
// at most one decimal point among or around them, and an exponent; nothing
// else. Empty when the text is none, or beyond kReach.
std::optional<Decimal> ParseDecimal(const std::string &text) {
  Decimal number;
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) number.negative = text[at++] == '-';
  Digits read;  // most significant first, for now
  std::int64_t exponent = 0;
  bool point = false;
  bool any = false;
  for (; at < text.size(); ++at) {
    const char ch = text[at];
    if (ch >= '0' && ch <= '9') {
      read.push_back(static_cast<std::uint8_t>(ch - '0'));
      if (point) --exponent;
      any = true;
    } else if (ch == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool down = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) down = text[at++] == '-';
    std::int64_t power = 0;
    const std::size_t first = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      // Saturated: anything past kReach is refused below anyway.
      power = std::min<std::int64_t>(power * 10 + (text[at] - '0'), 100 * kReach);
    }
    if (at == first) return std::nullopt;
    exponent += down ? -power : power;
  }
  if (at != text.size()) return std::nullopt;
  std::reverse(read.begin(), read.end());
  number.magnitude = Normalized({std::move(read), exponent});
  if (!number.magnitude.Zero() && std::abs(number.magnitude.Top()) > kReach) return std::nullopt;
  return number;
}

std::string Sign(const Decimal &number) { return number.negative ? "-" : ""; }

// The number without an exponent, as "1500", "0.25" or "-3".
std::string Plain(const Decimal &number) {
  const Magnitude &m = number.magnitude;
  if (m.Zero()) return Sign(number) + "0";
  std::string text;
  for (std::size_t i = m.digits.size(); i-- > 0;) text += static_cast<char>('0' + m.digits[i]);
  if (m.exponent >= 0)
    return Sign(number) + text + std::string(static_cast<std::size_t>(m.exponent), '0');
  const auto fraction = static_cast<std::size_t>(-m.exponent);
  if (text.size() <= fraction) text.insert(0, fraction - text.size() + 1, '0');
  text.insert(text.size() - fraction, ".");
  return Sign(number) + text;
}

// Significant digits a text for reading needs at most: a number halfway
// between two doubles has at most 767, so any number with more reads as
// its first kKept digits followed by a 1, whatever the rest.
constexpr std::size_t kKept = 800;

// The number as "digits" "e" "exponent", for reading into a double: the
// reading of a correctly rounding C library gives the exact number's
// nearest double.
std::string Scientific(const Decimal &number) {
  Magnitude m = number.magnitude;
  if (m.Zero()) return Sign(number) + "0";
  if (m.digits.size() > kKept) {
    m = Rounded(m, kKept, false);
    m.digits.insert(m.digits.begin(), 1);
    m.exponent -= 1;
  }
  std::string text = Sign(number);
  for (std::size_t i = m.digits.size(); i-- > 0;) text += static_cast<char>('0' + m.digits[i]);
  return text + "e" + std::to_string(m.exponent);
}

double ToDouble(const Magnitude &m) { return std::strtod(Scientific({false, m}).c_str(), nullptr); }

const char kSeeHelp[] = "; see perfektgas --help";

Failure FormError(const ValueKind &kind, const std::string &what) {
  return {kBadInput, kind.name + ": " + what + kSeeHelp};
}

// The forms of a list, for its messages.
const char kForms[] =
    "an item must be a number or a range FROM..TO, FROM..TO..STEP or FROM..TO..xFACTOR";

// Significant digits a geometric range's values are first bounded to; more
// where the bounds fall on two sides of a double or of TO.
constexpr std::size_t kPrecision = 40;

// Values of a geometric range beyond which they are not counted exactly:
// a study has far fewer runs.
constexpr double kCountedValues = 1e15;

}  // namespace

struct ValueList::Item {
  enum class Form { kNumber, kSteps, kFactor };
  std::string text;  // as written
  Form form = Form::kNumber;
  std::string from_text;
  Decimal from;
  Decimal to;
  Magnitude by;  // the step or the factor
};

Tally::Tally(std::uint64_t n) {
  for (; n != 0; n /= 10) digits_.push_back(static_cast<std::uint8_t>(n % 10));
}

Tally Tally::MoreThan(std::uint64_t n) {
  Tally tally(n);
  tally.more_ = true;
  return tally;
}

Tally &Tally::operator+=(const Tally &other) {
  digits_ = AddDigits(digits_, other.digits_);
  more_ = more_ || other.more_;
  return *this;
}

std::uint64_t Tally::Value() const {
  std::uint64_t n = 0;
  for (std::size_t i = digits_.size(); i-- > 0;) n = n * 10 + digits_[i];
  return n;
}

Tally &Tally::operator*=(const Tally &other) {
  digits_ = MultiplyDigits(digits_, other.digits_);
  more_ = (more_ || other.more_) && !digits_.empty();
  return *this;
}

bool Tally::AtMost(std::uint64_t limit) const {
  return !more_ && CompareDigits(digits_, Tally(limit).digits_) <= 0;
}

std::string Tally::Text() const {
  std::string text = more_ ? "more than " : "";
  if (digits_.empty()) return text + "0";
  for (std::size_t i = digits_.size(); i-- > 0;) text += static_cast<char>('0' + digits_[i]);
  return text;
}

namespace {

using Item = ValueList::Item;

// The check of a single value, for a value of `item` written as `text`:
// its message also quotes the item where the two differ.
double Checked(const ValueKind &kind, const Item &item, const std::string &text) {
  try {
    return kind.check(text);
  } catch (const Failure &failure) {
    if (text == item.text) throw;
    std::string message = failure.what();
    const std::string from = ", from " + Quote(item.text);
    const std::size_t help = message.rfind(kSeeHelp);
    if (help != std::string::npos && help + sizeof kSeeHelp - 1 == message.size()) {
      message.insert(help, from);
    } else {
      message += from;
    }
    throw Failure(failure.status(), message);
  }
}

// The smaller and the greater magnitude of a geometric range's bounds.
std::pair<Magnitude, Magnitude> Span(const Item &item) {
  const Magnitude &from = item.from.magnitude;
  const Magnitude &to = item.to.magnitude;
  return Compare(from, to) <= 0 ? std::make_pair(from, to) : std::make_pair(to, from);
}

// Whether the smaller magnitude times factor^k stays within the greater:
// decided on bounds of growing precision, exact at the last.
bool Reaches(const Item &item, std::uint64_t k) {
  const auto [low, high] = Span(item);
  for (std::size_t precision = kPrecision;; precision *= 2) {
    const Magnitude under =
        Rounded(Multiply(low, Power(item.by, k, precision, false)), precision, false);
    const Magnitude over =
        Rounded(Multiply(low, Power(item.by, k, precision, true)), precision, true);
    if (Compare(over, high) <= 0) return true;
    if (Compare(under, high) > 0) return false;
  }
}

Tally GeometricSize(const Item &item) {
  const auto [low, high] = Span(item);
  if (Compare(low, high) == 0) return Tally(1);
  // log(high / low) / log(factor), in doubles, close enough to find the
  // exact count from in a few steps.
  const Magnitude ratio = Quotient(high, low, kPrecision, false);
  const double grows = std::log1p(ToDouble(Subtract(ratio, Unit(0))));
  const double per = std::log1p(ToDouble(Subtract(item.by, Unit(0))));
  const double estimate = std::floor(grows / per);
  if (!(estimate < kCountedValues))
    return Tally::MoreThan(static_cast<std::uint64_t>(kCountedValues));
  auto k = static_cast<std::uint64_t>(std::max(estimate, 0.0));
  while (k > 0 && !Reaches(item, k)) --k;
  while (Reaches(item, k + 1)) ++k;
  return Tally(k + 1);
}

// The k-th value of a geometric range with bounds of magnitude `under` and
// `over` at `precision` digits: its double, or empty where the two read as
// different doubles. A count or a seed is whole only when exact.
std::optional<double> GeometricValue(const ValueKind &kind, const Item &item,
                                     const Magnitude &under, const Magnitude &over) {
  const bool exact = Compare(under, over) == 0;
  const Decimal low{item.from.negative, under};
  if (kind.whole) return Checked(kind, item, exact ? Plain(low) : Plain(low) + "...");
  if (exact) return Checked(kind, item, Scientific(low));
  const double one = Checked(kind, item, Scientific(low));
  const double other = Checked(kind, item, Scientific({item.from.negative, over}));
  if (one == other) return one;
  return std::nullopt;
}

// The magnitude of the k-th value from bounds on factor^k.
std::pair<Magnitude, Magnitude> GeometricBounds(const Item &item, const Magnitude &power_under,
                                                const Magnitude &power_over,
                                                std::size_t precision) {
  const Magnitude &from = item.from.magnitude;
  if (Compare(from, item.to.magnitude) < 0) {
    return {Rounded(Multiply(from, power_under), precision, false),
            Rounded(Multiply(from, power_over), precision, true)};
  }
  return {Quotient(from, power_over, precision, false),
          Quotient(from, power_under, precision, true)};
}

void GeometricValues(const ValueKind &kind, const Item &item, std::uint64_t size,
                     std::vector<double> &values) {
  Magnitude power_under = Unit(0);
  Magnitude power_over = Unit(0);
  for (std::uint64_t k = 1; k < size; ++k) {
    power_under = Rounded(Multiply(power_under, item.by), kPrecision, false);
    power_over = Rounded(Multiply(power_over, item.by), kPrecision, true);
    const auto [under, over] = GeometricBounds(item, power_under, power_over, kPrecision);
    std::optional<double> value = GeometricValue(kind, item, under, over);
    // Near a point halfway between two doubles: more digits, from the
    // power itself, until the bounds agree (exact, at the last).
    for (std::size_t precision = 2 * kPrecision; !value; precision *= 2) {
      const auto [closer_under, closer_over] = GeometricBounds(
          item, Power(item.by, k, precision, false), Power(item.by, k, precision, true), precision);
      value = GeometricValue(kind, item, closer_under, closer_over);
    }
    values.push_back(*value);
  }
}

Item ReadItem(const ValueKind &kind, const std::string &text) {
  Item item;
  item.text = text;
  if (text.find("...") != std::string::npos) {
    throw FormError(kind, std::string(kForms) + ", got " + Quote(text));
  }
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dots = text.find("..", start);
    parts.push_back(text.substr(start, dots - start));
    if (dots == std::string::npos) break;
    start = dots + 2;
  }
  if (parts.size() > 3 || std::any_of(parts.begin(), parts.end(),
                                      [](const std::string &part) { return part.empty(); })) {
    throw FormError(kind, std::string(kForms) + ", got " + Quote(text));
  }
  if (parts.size() == 1) return item;
  // Each bound as a single value, with that value's message.
  for (const std::string &bound : {parts[0], parts[1]}) Checked(kind, item, bound);
  const std::optional<Decimal> from = ParseDecimal(parts[0]);
  const std::optional<Decimal> to = ParseDecimal(parts[1]);
  if (!from || !to) throw FormError(kind, std::string(kForms) + ", got " + Quote(text));
  item.from_text = parts[0];
  item.from = *from;
  item.to = *to;
  item.form = Item::Form::kSteps;
  item.by = Unit(0);
  if (parts.size() == 2) return item;
  const bool factor = parts[2][0] == 'x';
  const std::optional<Decimal> by = ParseDecimal(factor ? parts[2].substr(1) : parts[2]);
  const std::string got = ", got " + Quote(parts[2]) + " in " + Quote(text);
  const char *const order = " (the order of FROM and TO says which way to count)";
  if (!factor) {
    if (!by || by->negative || by->magnitude.Zero()) {
      throw FormError(kind, std::string("a range's step must be a decimal number greater than 0") +
                                order + got);
    }
    item.by = by->magnitude;
    return item;
  }
  // A factor too close to 1 for a double to tell it from 1 would count
  // its values past any study.
  if (!by || by->negative || Compare(by->magnitude, Unit(0)) <= 0 ||
      ToDouble(Subtract(by->magnitude, Unit(0))) < 1e-300) {
    throw FormError(kind, std::string("a range's factor must be a decimal number greater than 1") +
                              order + got);
  }
  if (item.from.magnitude.Zero() || item.to.magnitude.Zero() ||
      item.from.negative != item.to.negative) {
    throw FormError(
        kind, "a geometric range must have FROM and TO of one sign and not 0, got " + Quote(text));
  }
  item.form = Item::Form::kFactor;
  item.by = by->magnitude;
  return item;
}

Tally StepsSize(const Item &item) {
  const Magnitude &from = item.from.magnitude;
  const Magnitude &to = item.to.magnitude;
  Magnitude distance;
  if (item.from.negative == item.to.negative) {
    distance = Compare(from, to) >= 0 ? Subtract(from, to) : Subtract(to, from);
  } else {
    distance = Add(from, to);
  }
  const std::int64_t unit = std::min(distance.exponent, item.by.exponent);
  // floor(distance / step) + 1, as whole numbers in a common unit.
  Digits steps = DivideDigits(In(distance, unit), In(item.by, unit)).first;
  steps = AddDigits(steps, {1});
  return Tally(steps);
}

// from ± step, exactly.
Decimal Stepped(const Decimal &from, const Magnitude &step, bool up) {
  // Moving away from zero adds to the magnitude; toward it subtracts, and
  // may cross zero.
  if (from.negative != up || from.magnitude.Zero()) {
    return {from.magnitude.Zero() ? !up : from.negative, Add(from.magnitude, step)};
  }
  if (Compare(from.magnitude, step) >= 0) return {from.negative, Subtract(from.magnitude, step)};
  return {!from.negative, Subtract(step, from.magnitude)};
}

bool Below(const Decimal &x, const Decimal &y) {
  if (x.negative != y.negative) {
    if (x.magnitude.Zero() && y.magnitude.Zero()) return false;
    return x.negative;
  }
  const int order = Compare(x.magnitude, y.magnitude);
  return x.negative ? order > 0 : order < 0;
}

void StepValues(const ValueKind &kind, const Item &item, std::uint64_t size,
                std::vector<double> &values) {
  const bool up = Below(item.from, item.to);
  Decimal value = item.from;
  for (std::uint64_t k = 1; k < size; ++k) {
    value = Stepped(value, item.by, up);
    if (value.magnitude.Zero()) value.negative = false;
    values.push_back(Checked(kind, item, kind.whole ? Plain(value) : Scientific(value)));
  }
}

}  // namespace

Tally::Tally(std::vector<std::uint8_t> digits) : digits_(std::move(digits)) { Trim(digits_); }

ValueList::ValueList(const std::string &text, ValueKind kind) : kind_(std::move(kind)) {
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma - start);
    if (item.empty()) {
      throw FormError(kind_,
                      "a list's items must be separated by single commas, got " + Quote(text));
    }
    items_.push_back(std::make_shared<const Item>(ReadItem(kind_, item)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

Tally ValueList::Size() const {
  Tally total(0);
  for (const auto &item : items_) {
    if (item->form == Item::Form::kNumber) total += Tally(1);
    if (item->form == Item::Form::kSteps) total += StepsSize(*item);
    if (item->form == Item::Form::kFactor) total += GeometricSize(*item);
  }
  return total;
}

std::vector<double> ValueList::Values() const {
  std::vector<double> values;
  for (const auto &item : items_) {
    values.push_back(
        Checked(kind_, *item, item->form == Item::Form::kNumber ? item->text : item->from_text));
    if (item->form == Item::Form::kNumber) continue;
    const Tally size = item->form == Item::Form::kSteps ? StepsSize(*item) : GeometricSize(*item);
    const std::uint64_t n = size.Value();
    if (item->form == Item::Form::kSteps) {
      StepValues(kind_, *item, n, values);
    } else {
      GeometricValues(kind_, *item, n, values);
    }
  }
  return values;
}

std::string ValueList::FirstText() const {
  const Item &first = *items_.front();
  return first.form == Item::Form::kNumber ? first.text : first.from_text;
}

bool ValueList::Geometric() const {
  return std::any_of(items_.begin(), items_.end(),
                     [](const auto &item) { return item->form == Item::Form::kFactor; });
}

bool IsList(const std::string &text) {
  return text.find(',') != std::string::npos || text.find("..") != std::string::npos;
}
