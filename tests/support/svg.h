// Test helper: the picture's SVG read back as a tree of elements, and its
// axes read from their tick marks, to check where a mark was drawn.
#ifndef PERFEKTGAS_TESTS_SVG_H
#define PERFEKTGAS_TESTS_SVG_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A tree: copying one copies its children, and theirs.
struct Element {  // NOLINT(misc-no-recursion)
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  // the text directly in it, entities as written
  std::vector<Element> children;

  [[nodiscard]] std::string Get(const std::string &attribute) const {
    const auto found = attributes.find(attribute);
    return found == attributes.end() ? "" : found->second;
  }
  [[nodiscard]] double Number(const std::string &attribute) const {
    const std::string written = Get(attribute);
    char *end = nullptr;
    const double value = std::strtod(written.c_str(), &end);
    if (written.empty() || *end != '\0') {
      throw std::runtime_error(name + " has no number " + attribute + ": \"" + written + "\"");
    }
    return value;
  }
  // Every element below this one (not itself) that `wanted` picks, in
  // document order.
  [[nodiscard]] std::vector<const Element *> All(
      const std::function<bool(const Element &)> &wanted) const {
    std::vector<const Element *> found;
    // Depth first, the children of each in reverse on the stack.
    std::vector<const Element *> next;
    for (auto child = children.rbegin(); child != children.rend(); ++child) next.push_back(&*child);
    while (!next.empty()) {
      const Element *element = next.back();
      next.pop_back();
      if (wanted(*element)) found.push_back(element);
      for (auto child = element->children.rbegin(); child != element->children.rend(); ++child) {
        next.push_back(&*child);
      }
    }
    return found;
  }
  [[nodiscard]] std::vector<const Element *> All(const std::string &element,
                                                 const std::string &class_name) const {
    return All([&](const Element &e) { return e.name == element && e.Get("class") == class_name; });
  }
  // The one element of `element` and `class_name` whose `attribute` is
  // `value`; fails the test where there is not exactly one.
  [[nodiscard]] const Element &One(const std::string &element, const std::string &class_name,
                                   const std::string &attribute, const std::string &value) const {
    const auto found = All([&](const Element &e) {
      return e.name == element && e.Get("class") == class_name && e.Get(attribute) == value;
    });
    if (found.size() != 1) {
      throw std::runtime_error(std::to_string(found.size()) + " " + element + " of class " +
                               class_name + " with " + attribute + "=" + value);
    }
    return *found[0];
  }
};

// The document element of `svg`, read as far as the picture needs: tags,
// attributes in double quotes, text; a declaration first. Throws where an
// end tag does not close the element open.
inline Element ParseSvg(const std::string &svg) {
  std::size_t at = svg.find("?>");
  at = at == std::string::npos ? 0 : at + 2;
  Element root;
  std::vector<Element *> open{&root};
  while (at < svg.size()) {
    const std::size_t tag = svg.find('<', at);
    if (tag == std::string::npos) break;
    open.back()->text += svg.substr(at, tag - at);
    const std::size_t end = svg.find('>', tag);
    if (end == std::string::npos) throw std::runtime_error("a tag without its end");
    std::string inside = svg.substr(tag + 1, end - tag - 1);
    at = end + 1;
    if (inside[0] == '/') {
      if (open.size() < 2 || open.back()->name != inside.substr(1)) {
        throw std::runtime_error("</" + inside.substr(1) + "> closes <" + open.back()->name + ">");
      }
      open.pop_back();
      continue;
    }
    const bool empty = inside.back() == '/';
    if (empty) inside.pop_back();
    Element element;
    std::size_t i = inside.find_first_of(" \n");
    element.name = inside.substr(0, i);
    while (i != std::string::npos && i < inside.size()) {
      const std::size_t name = inside.find_first_not_of(" \n", i);
      if (name == std::string::npos) break;
      const std::size_t equals = inside.find("=\"", name);
      const std::size_t close = inside.find('"', equals + 2);
      if (equals == std::string::npos || close == std::string::npos) {
        throw std::runtime_error("an attribute without its value in <" + inside + ">");
      }
      element.attributes[inside.substr(name, equals - name)] =
          inside.substr(equals + 2, close - equals - 2);
      i = close + 1;
    }
    open.back()->children.push_back(element);
    if (!empty) open.push_back(&open.back()->children.back());
  }
  if (open.size() != 1 || root.children.size() != 1) throw std::runtime_error("not one document");
  return root.children[0];
}

// An axis as its tick marks show it: each mark's value and its place,
// pixels, along the axis.
struct ReadAxis {
  bool logarithmic = false;
  std::vector<std::pair<double, double>> marks;

  // Where `value` belongs, from the two marks that enclose it (or the two
  // nearest the end it lies beyond), in proportion to the value or its
  // logarithm.
  [[nodiscard]] double Pixel(double value) const {
    if (marks.size() < 2) throw std::runtime_error("an axis of fewer than two marks");
    const auto scale = [&](double of) { return logarithmic ? std::log10(std::fabs(of)) : of; };
    std::size_t above = 1;
    while (above + 1 < marks.size() && marks[above].first < value) ++above;
    const auto [v0, p0] = marks[above - 1];
    const auto [v1, p1] = marks[above];
    return p0 + (scale(value) - scale(v0)) / (scale(v1) - scale(v0)) * (p1 - p0);
  }
};

// The axis `name` ("x", "pressure", "temperature" or "strokes") of the
// picture `svg`: a mark's place is where its tick's line starts.
inline ReadAxis AxisOf(const Element &svg, const std::string &name) {
  const Element &axis = svg.One("g", "axis", "data-axis", name);
  ReadAxis read;
  read.logarithmic = axis.Get("data-scale") == "log";
  EXPECT_TRUE(read.logarithmic || axis.Get("data-scale") == "linear") << axis.Get("data-scale");
  for (const Element *tick : axis.All("g", "tick")) {
    const Element &line = tick->children.at(0);
    read.marks.emplace_back(tick->Number("data-value"), line.Number(name == "x" ? "x1" : "y1"));
  }
  return read;
}

#endif
