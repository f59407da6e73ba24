// The INI dialect of corvane.ini: a parser into sections and an evaluator that resolves
// "%(key)s" references into a finished settings table.
#ifndef CORVANE_CONFIG_INI_H_
#define CORVANE_CONFIG_INI_H_

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/settings.h"

namespace corvane {

// Bytes that "%(key)s" references and options taken over from "DEFAULT" may add to the
// tables built from one file. One budget is shared by all of them: each section repeats
// what "DEFAULT" holds, so a budget per table would let many short sections multiply a
// large default into gigabytes.
struct ExpansionBudget {
  std::size_t left = std::size_t{1} << 20;
};

// A parsed file. Values are raw: references are resolved only by IniFile::table().
class IniFile {
 public:
  // Parses UTF-8 text. Rules: "[name]" starts a case-sensitive section; "key = value" or
  // "key: value" (first delimiter wins) sets a lower-cased option, both sides stripped;
  // whole-line "#"/";" comments; a line indented deeper than its option line continues
  // the value (joined with "\n"; blank lines inside are kept, trailing ones dropped);
  // "DEFAULT" supplies options to every section. Lines end with "\n", "\r\n" or "\r".
  // Throws Failure at the first fault, lines counted from 1, text being the stripped line:
  // "OptionBeforeSection" (line, text), "MalformedLine" (line, text) for a line that is no
  // header, option, comment or continuation, or has an empty key, "DuplicateSection"
  // (section, line), "DEFAULT" included, "DuplicateOption" (section, option, line).
  static IniFile parse(std::string_view text);

  // Section names in file order, "DEFAULT" excluded.
  std::vector<std::string> sections() const;
  bool has_section(std::string_view name) const;

  // The options of `section` merged with "DEFAULT", every reference resolved; "DEFAULT"
  // itself gives the defaults alone. The option named in a failure is the one whose
  // value holds the fault. Throws Failure: "MissingSection" (section); "BadPercent"
  // (section, option, value) for a "%" that is neither "%%" nor "%(key)s";
  // "MissingReference" (section, option, key as written); "ReferenceCycle" (section,
  // option) for a chain of references that returns to `option`; "ReferenceChainTooLong"
  // (section, option) when more than 64 references are followed from `option` (so also
  // for a cycle longer than that);
  // "ExpansionTooLarge" (section, option) when the text that references add and the
  // options taken from "DEFAULT" (name and raw value) pass 1 MiB in this table.
  Settings table(std::string_view section) const;

  // As above, with that text taken from `budget`, which is shared with other tables:
  // "ExpansionTooLarge" once the text of all of them passes what the budget held.
  Settings table(std::string_view section, ExpansionBudget& budget) const;

 private:
  using Options = std::vector<std::pair<std::string, std::string>>;
  struct Section {
    std::string name;
    Options options;
  };
  class Parser;  // one pass over the text, a step per kind of line

  std::vector<Section> sections_;
  std::map<std::string, std::size_t, std::less<>> index_;  // name -> position in sections_
  Options defaults_;
};

}  // namespace corvane

#endif  // CORVANE_CONFIG_INI_H_
