// End-to-end test helpers for studies: a call's arguments shown as a
// shell would take them, and a study's output split into lines and fields.
#ifndef PERFEKTGAS_TESTS_STUDY_TEXT_H
#define PERFEKTGAS_TESTS_STUDY_TEXT_H

#include <sstream>
#include <string>
#include <vector>

inline std::string Shown(const std::vector<std::string> &arguments) {
  std::string shown = "perfektgas";
  for (const std::string &argument : arguments) shown += " '" + argument + "'";
  return shown;
}

// The lines of a text, without their line ends (LF, or CR LF).
inline std::vector<std::string> LinesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

inline std::vector<std::string> Split(const std::string &line, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

#endif  // PERFEKTGAS_TESTS_STUDY_TEXT_H
