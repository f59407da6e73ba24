// The INI dialect of corvane.ini: a parser into sections and an evaluator that resolves
// "%(key)s" references into a finished settings table.
#ifndef CORVANE_CONFIG_INI_H_
#define CORVANE_CONFIG_INI_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/settings.h"

namespace corvane {

// A parsed file. Values are raw: references are resolved only by IniFile::table().
class IniFile {
 public:
  // Parses UTF-8 text. Rules: "[name]" starts a case-sensitive section; "key = value" or
  // "key: value" (first delimiter wins) sets a lower-cased option, both sides stripped;
  // whole-line "#"/";" comments; a line indented deeper than its option line continues
  // the value (joined with "\n"); "DEFAULT" supplies options to every section.
  // Throws Failure: "OptionBeforeSection" (line, text), "MalformedLine" (line, text),
  // "DuplicateSection" (section, line), "DuplicateOption" (section, option, line).
  static IniFile parse(std::string_view text);

  // Section names in file order, "DEFAULT" excluded.
  std::vector<std::string> sections() const;
  bool has_section(std::string_view name) const;

  // The options of `section` merged with "DEFAULT", every reference resolved.
  // Throws Failure: "MissingSection" (section); "BadPercent" (section, option, value) for
  // a "%" that is neither "%%" nor "%(key)s"; "MissingReference" (section, option, key);
  // "ReferenceCycle" (section, option) for a chain of references that returns to itself.
  Settings table(std::string_view section) const;

 private:
  using Options = std::vector<std::pair<std::string, std::string>>;
  struct Section {
    std::string name;
    Options options;
  };
  std::vector<Section> sections_;
  Options defaults_;
};

}  // namespace corvane

#endif  // CORVANE_CONFIG_INI_H_
