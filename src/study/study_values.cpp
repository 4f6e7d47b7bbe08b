#include "study/study_values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "engine/failure.h"
#include "study/exact_decimal.h"
#include "study/quote.h"

namespace {

using exact::Add;
using exact::AddDigits;
using exact::Compare;
using exact::CompareDigits;
using exact::Decimal;
using exact::Digits;
using exact::DivideDigits;
using exact::In;
using exact::Magnitude;
using exact::Multiply;
using exact::MultiplyDigits;
using exact::Normalized;
using exact::ParseDecimal;
using exact::Plain;
using exact::Power;
using exact::Quotient;
using exact::Rounded;
using exact::Scientific;
using exact::Subtract;
using exact::ToDouble;
using exact::Trim;
using exact::Unit;

UsageError FormError(const ValueKind &kind, const std::string &what) {
  return UsageError(kind.name + ": " + what);
}

// The forms of a list, for its messages.
const char kForms[] =
    "an item must be a number or a range FROM..TO, FROM..TO..STEP or FROM..TO..xFACTOR";

// Significant digits a geometric range's values are first bounded to; more
// where the bounds fall on two sides of a double or of TO.
constexpr std::size_t kPrecision = 40;

// Values of a geometric range up to which a double's estimate of their
// number is within a few of it (a double holds some 16 digits), so that
// stepping from it finds the exact number; beyond, logarithms to more
// digits count them.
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
  // For steps, the number of values where it is known without counting
  // them exactly: 1, or more than some power of ten.
  std::optional<Tally> size;
};

Tally::Tally(std::uint64_t n) {
  for (; n != 0; n /= 10) digits_.push_back(static_cast<std::uint8_t>(n % 10));
}

Tally Tally::MoreThan(std::uint64_t n) {
  Tally tally(n);
  tally.more_ = true;
  return tally;
}

Tally Tally::MoreThanPowerOfTen(std::size_t power) {
  Tally tally;
  tally.digits_.assign(power + 1, 0);
  tally.digits_.back() = 1;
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

std::string Tally::Shown() const {
  // As many digits as a message shows: a list's text holds far more than
  // anyone reads.
  constexpr std::size_t kShown = 20;
  if (digits_.size() <= kShown) return Text();
  const bool power_of_ten = !more_ && digits_.back() == 1 &&
                            std::all_of(digits_.begin(), digits_.end() - 1,
                                        [](std::uint8_t digit) { return digit == 0; });
  return (power_of_ten ? "10^" : "more than 10^") + std::to_string(digits_.size() - 1);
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
    throw Failure(failure.status(), failure.what() + (", from " + Quote(item.text)),
                  failure.usage());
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

// The natural logarithm of a magnitude, in a double: from its leading
// digits and its power of ten apart, so that no magnitude a range can
// hold overflows or underflows a double.
double LogOf(const Magnitude &m) {
  // The 17 leading digits as a number from 1 to 10.
  const std::size_t kept = std::min<std::size_t>(m.digits.size(), 17);
  double leading = 0;
  for (std::size_t i = 0; i < kept; ++i) leading = leading * 10 + m.digits[m.digits.size() - 1 - i];
  leading /= std::pow(10.0, static_cast<double>(kept - 1));
  return std::log(leading) + static_cast<double>(m.Top()) * std::log(10.0);
}

// --- Logarithms to many digits, for counts beyond what doubles tell ----

// The magnitude of a whole number.
Magnitude Whole(std::uint64_t n) {
  Digits digits;
  for (; n != 0; n /= 10) digits.push_back(static_cast<std::uint8_t>(n % 10));
  return Normalized({digits, 0});
}

// 2 atanh(u) for u = (z - 1) / (z + 1), which is ln z, for z from 1 to 2
// (so u at most 1/3), to about `digits` significant digits: its series
// u + u^3/3 + u^5/5 + ..., ended where a term no longer reaches them.
Magnitude LnNearOne(const Magnitude &z, std::size_t digits) {
  if (Compare(z, Unit(0)) == 0) return {};
  const Magnitude u = Quotient(Subtract(z, Unit(0)), Add(z, Unit(0)), digits, false);
  const Magnitude square = Rounded(Multiply(u, u), digits, false);
  Magnitude sum = u;
  Magnitude power = u;
  for (std::uint64_t odd = 3;; odd += 2) {
    power = Rounded(Multiply(power, square), digits, false);
    const Magnitude term = Quotient(power, Whole(odd), digits, false);
    if (term.Zero() || term.Top() + static_cast<std::int64_t>(digits) < sum.Top()) break;
    sum = Add(sum, term);
  }
  return Rounded(Multiply(sum, Whole(2)), digits, false);
}

// ln 2 and ln 10 (3 ln 2 + ln 1.25) to about `digits` digits.
Magnitude Ln2(std::size_t digits) { return LnNearOne(Whole(2), digits); }
Magnitude Ln10(std::size_t digits) {
  return Add(Multiply(Whole(3), Ln2(digits)), LnNearOne(Normalized({{5, 2, 1}, -2}), digits));
}

// ln y for y from 1 to 10, to about `digits` digits: y halved into z from
// 1 to 2 (at most three times), ln y = j ln 2 + ln z.
Magnitude LnToTen(Magnitude y, std::size_t digits) {
  std::uint64_t halvings = 0;
  for (; Compare(y, Whole(2)) >= 0; ++halvings) y = Quotient(y, Whole(2), digits, false);
  Magnitude ln = LnNearOne(y, digits);
  if (halvings > 0) ln = Add(ln, Multiply(Whole(halvings), Ln2(digits)));
  return Rounded(ln, digits, false);
}

// `m` moved by its power of ten into 1 to 10.
Magnitude Mantissa(const Magnitude &m) { return {m.digits, m.exponent - m.Top()}; }

// ln(high / low) / ln(factor), for high >= low > 0 and a factor above 1,
// to about `digits` significant digits: within a part in 10^digits of it
// once the digits exceed those of its whole part by some ten.
Magnitude LogRatio(const Magnitude &low, const Magnitude &high, const Magnitude &factor,
                   std::size_t digits) {
  // high / low = r 10^d with r from 1 to 10 and d >= 0.
  Magnitude r = Quotient(Mantissa(high), Mantissa(low), digits, false);
  std::int64_t d = high.Top() - low.Top();
  if (Compare(r, Unit(0)) < 0) {
    r.exponent += 1;
    d -= 1;
  }
  Magnitude grows = LnToTen(r, digits);
  if (d > 0) grows = Add(grows, Multiply(Whole(static_cast<std::uint64_t>(d)), Ln10(digits)));
  Magnitude per = LnToTen(Mantissa(factor), digits);
  if (factor.Top() > 0) {
    per = Add(per, Multiply(Whole(static_cast<std::uint64_t>(factor.Top())), Ln10(digits)));
  }
  return Quotient(grows, per, digits, false);
}

// The whole part of a magnitude.
Digits Floor(const Magnitude &m) {
  if (m.Zero() || m.Top() < 0) return {};
  if (m.exponent >= 0) return In(m, 0);
  Digits whole(m.digits.begin() - m.exponent, m.digits.end());
  Trim(whole);
  return whole;
}

// Guard digits beyond those a count needs: the series and products round
// some thousand times, each by a part in 10^(digits), far less than this.
constexpr std::size_t kGuardDigits = 20;

Tally GeometricSize(const Item &item) {
  const auto [low, high] = Span(item);
  if (Compare(low, high) == 0) return Tally(1);
  // log(high / low) / log(factor), in doubles, close enough to find the
  // exact count from in a few steps where it is below kCountedValues.
  const double grows = LogOf(high) - LogOf(low);
  // A factor of 10 or more is far from 1, and its logarithm is had without
  // forming factor - 1, which would take as many digits as its power.
  const double per =
      item.by.Top() > 0 ? LogOf(item.by) : std::log1p(ToDouble(Subtract(item.by, Unit(0))));
  const double estimate = std::floor(grows / per);
  if (estimate < kCountedValues) {
    auto k = static_cast<std::uint64_t>(std::max(estimate, 0.0));
    while (k > 0 && !Reaches(item, k)) --k;
    while (Reaches(item, k + 1)) ++k;
    return Tally(k + 1);
  }
  // Far more values than a double's digits count one by one: the quotient
  // of the logarithms to as many digits as its whole part has and some
  // more, until the bounds of its error hold one whole number. Only a
  // factor within 10^-12 of 1 comes here, and high / low cannot then be
  // an exact power of it (its digits would be more than the bounds' by
  // far), so the quotient is no whole number and more digits settle it.
  for (auto digits = static_cast<std::size_t>(std::log10(estimate)) + kGuardDigits;; digits *= 2) {
    const Magnitude quotient = LogRatio(low, high, item.by, digits + kGuardDigits);
    const Magnitude error =
        Multiply(quotient, Unit(-static_cast<std::int64_t>(digits)));  // a part in 10^digits
    const Digits under = Floor(Subtract(quotient, error));
    const Digits over = Floor(Add(quotient, error));
    if (CompareDigits(under, over) == 0) return Tally(AddDigits(under, {1}));
  }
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

// The parts of an item between its "..": one for a number, two or three
// for a range, none of them empty. Throws the list's form error where the
// item has none of the forms.
std::vector<std::string> RangeParts(const ValueKind &kind, const std::string &text) {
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
  return parts;
}

// Reads a range's third part, `by` (a step, or x and a factor), into
// `item`, whose bounds are read. Throws the form error of a step that is
// not greater than 0, a factor not greater than 1 or too close to it, and
// a geometric range whose bounds are not of one sign or 0.
void ReadBy(const ValueKind &kind, Item &item, const std::string &by_text) {
  const std::string &text = item.text;
  const bool factor = by_text[0] == 'x';
  const std::optional<Decimal> by = ParseDecimal(factor ? by_text.substr(1) : by_text);
  const std::string got = ", got " + Quote(by_text) + " in " + Quote(text);
  const char *const order = " (the order of FROM and TO says which way to count)";
  if (!factor) {
    if (!by || by->negative || by->magnitude.Zero()) {
      throw FormError(kind, std::string("a range's step must be a decimal number greater than 0") +
                                order + got);
    }
    item.by = by->magnitude;
    return;
  }
  if (!by || by->negative || Compare(by->magnitude, Unit(0)) <= 0) {
    throw FormError(kind, std::string("a range's factor must be a decimal number greater than 1") +
                              order + got);
  }
  // A factor too close to 1 for a double to tell it from 1 would count
  // its values past any study.
  if (by->magnitude.Top() == 0 && ToDouble(Subtract(by->magnitude, Unit(0))) < 1e-300) {
    throw FormError(kind, std::string("a range's factor must exceed 1 by 1e-300 or more") + got);
  }
  if (item.from.magnitude.Zero() || item.to.magnitude.Zero() ||
      item.from.negative != item.to.negative) {
    throw FormError(
        kind, "a geometric range must have FROM and TO of one sign and not 0, got " + Quote(text));
  }
  item.form = Item::Form::kFactor;
  item.by = by->magnitude;
}

// Powers of ten a range of steps may span (from the leading digit of its
// greatest number to the last digit of its least) for its values to be
// counted exactly: enough for every range of numbers within a double's
// range and the widest token (see Settle).
constexpr std::int64_t kExactSpan = 2 * static_cast<std::int64_t>(kLongestToken) + 1500;
// The greatest power of ten a count known only as more than one is given
// as: more digits would tell a user nothing.
constexpr std::int64_t kMostPowerOfCount = 100'000;
// The power of ten of the least subnormal's half: every boundary between
// the doubles a value rounds to has its last digit at or above it.
constexpr std::int64_t kLastDigitOfDoubles = -1075;

std::int64_t Least(const Magnitude &m) { return m.exponent; }

// A range of steps whose numbers lie so far apart in size that counting
// its values exactly would take digits past counting: settled here, once
// the step is read, without such sums. After: the range gives the same
// number of values, and each value the same double, as the range written;
// its size is set where it is only known to be 1 or more than a power of
// ten. Every range of numbers within kExactSpan is left as it is.
void Settle(Item &item) {
  const Magnitude &step = item.by;
  Decimal *big = &item.from;
  Decimal *small = &item.to;
  if (big->magnitude.Zero() ||
      (!small->magnitude.Zero() && small->magnitude.Top() > big->magnitude.Top())) {
    std::swap(big, small);
  }
  if (big->magnitude.Zero()) {  // from 0 to 0
    item.size = Tally(1);
    return;
  }
  const std::int64_t top = big->magnitude.Top();
  // A step above |FROM| + |TO|, which is below 10^(top + 1) * 2: FROM alone.
  if (step.Top() >= top + 2) {
    item.size = Tally(1);
    return;
  }
  // A bound far below every digit the count and the values' doubles depend
  // on (the step's, the other bound's, a double's boundaries) acts only by
  // its sign: it is as good as a one-digit number of the same sign there.
  // Below 10^resolution, a count of steps from the other bound, or a value
  // of a double boundary, differs from a multiple of the step by 0 or by
  // 10^resolution at least, which two such numbers do not bridge.
  const std::int64_t resolution =
      std::min({Least(step), kLastDigitOfDoubles, Least(big->magnitude)});
  if (!small->magnitude.Zero() && small->magnitude.Top() < resolution - 2) {
    small->magnitude = Unit(resolution - 2);
  }
  const std::int64_t least_bound = small->magnitude.Zero()
                                       ? Least(big->magnitude)
                                       : std::min(Least(big->magnitude), Least(small->magnitude));
  if (std::max(step.Top(), top) - std::min(Least(step), least_bound) <= kExactSpan) return;
  // Wider: the step is far below the bounds' difference, whose leading
  // power of ten is had exactly where the bounds are near in size, and is
  // top - 1 or more where one is far below the other (which then holds
  // less than a part in 10^9 of the other). There are more than
  // difference / step values, so more than 10^(that power - step.Top() - 1);
  // the spans make that power 7 or more: more than a study may have.
  std::int64_t difference_top = top - 1;
  if (top - least_bound <= kExactSpan - static_cast<std::int64_t>(kLongestToken) - 10) {
    const Magnitude &x = big->magnitude;
    const Magnitude &y = small->magnitude;
    const Magnitude difference = big->negative != small->negative ? Add(x, y)
                                 : Compare(x, y) >= 0             ? Subtract(x, y)
                                                                  : Subtract(y, x);
    if (difference.Zero()) {
      item.size = Tally(1);
      return;
    }
    difference_top = difference.Top();
  }
  const std::int64_t power = std::min(difference_top - step.Top() - 1, kMostPowerOfCount);
  // Never below 7, by the spans above; were it so, the exact count.
  if (power < 7) return;
  item.size = Tally::MoreThanPowerOfTen(static_cast<std::size_t>(std::max<std::int64_t>(power, 0)));
}

Item ReadItem(const ValueKind &kind, const std::string &text) {
  Item item;
  item.text = text;
  const std::vector<std::string> parts = RangeParts(kind, text);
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
  if (parts.size() == 3) ReadBy(kind, item, parts[2]);
  if (item.form == Item::Form::kSteps) Settle(item);
  return item;
}

Tally StepsSize(const Item &item) {
  if (item.size) return *item.size;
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
