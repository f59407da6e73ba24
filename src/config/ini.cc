// The INI dialect of corvane.ini: line parsing and reference resolution.
#include "config/ini.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "base/failure.h"

namespace corvane {
namespace {

constexpr std::string_view kDefaultSection = "DEFAULT";
constexpr std::string_view kBlanks = " \t\v\f";

// Longest chain of references followed from one option; guards against pathological
// files, since a real cycle is caught before it.
constexpr std::size_t kMaxReferenceDepth = 64;

std::string_view strip(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

// Splits text into lines ended by "\n", "\r\n" or "\r".
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const auto end = std::min(text_.find_first_of("\r\n", pos_), text_.size());
    line = text_.substr(pos_, end - pos_);
    pos_ = end;
    if (pos_ < text_.size()) {
      if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
      ++pos_;
    }
    ++number_;
    return true;
  }

  std::int64_t number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::int64_t number_ = 0;
};

// The parts of a multi-line value joined with "\n"; trailing blank lines are dropped.
std::string join_value(const std::vector<std::string_view>& parts) {
  std::size_t count = parts.size();
  while (count > 1 && parts[count - 1].empty()) --count;
  std::string value;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) value += '\n';
    value += parts[i];
  }
  return value;
}

void spend(ExpansionBudget& budget, std::size_t bytes, const std::string& section,
           const std::string& option) {
  if (bytes > budget.left) throw Failure(FailureKind::kExpansionTooLarge, {section, option});
  budget.left -= bytes;
}

// Resolves the values of one section. Finished values are kept, so an option referred
// to many times is worked out once.
class Resolver {
 public:
  using RawValues = std::map<std::string, std::string_view, std::less<>>;

  // Text gained through references is taken from `budget`: without a bound, a few lines
  // that each repeat the previous option twice grow exponentially.
  Resolver(std::string_view section, const RawValues& raw, ExpansionBudget& budget)
      : section_(section), raw_(raw), budget_(budget) {}

  // The value of option `key`, which must exist, with every reference replaced.
  const std::string& value(const std::string& key) {
    if (const auto done = done_.find(key); done != done_.end()) return done->second;
    if (std::find(chain_.begin(), chain_.end(), key) != chain_.end()) {
      throw Failure(FailureKind::kReferenceCycle, {section_, key});
    }
    if (chain_.size() > kMaxReferenceDepth) {
      throw Failure(FailureKind::kReferenceChainTooLong, {section_, chain_.front()});
    }
    chain_.push_back(key);
    std::string resolved = expand(key, raw_.at(key));
    chain_.pop_back();
    return done_.emplace(key, std::move(resolved)).first->second;
  }

 private:
  std::string expand(const std::string& key, std::string_view raw) {
    std::string out;
    std::string_view rest = raw;
    while (!rest.empty()) {
      const auto percent = rest.find('%');
      out += rest.substr(0, percent);
      if (percent == std::string_view::npos) break;
      rest.remove_prefix(percent);
      if (rest.substr(0, 2) == "%%") {
        out += '%';
        rest.remove_prefix(2);
        continue;
      }
      const auto close = rest.find(')');
      if (rest.substr(0, 2) != "%(" || close == std::string_view::npos || close == 2 ||
          rest.substr(close, 2) != ")s") {
        throw Failure(FailureKind::kBadPercent, {section_, key, std::string(raw)});
      }
      const std::string_view written = rest.substr(2, close - 2);
      rest.remove_prefix(close + 2);
      const std::string target = lower(written);
      if (raw_.find(target) == raw_.end()) {
        throw Failure(FailureKind::kMissingReference, {section_, key, std::string(written)});
      }
      const std::string& replacement = value(target);
      spend(budget_, replacement.size(), section_, key);
      out += replacement;
    }
    return out;
  }

  std::string section_;
  const RawValues& raw_;
  std::map<std::string, std::string> done_;
  std::vector<std::string> chain_;  // options being resolved, outermost first
  ExpansionBudget& budget_;
};

}  // namespace

// Reads the file line by line into `file_`: each line is a comment, part of the open
// option's value, a section header or a new option.
class IniFile::Parser {
 public:
  explicit Parser(std::string_view text) : reader_(text) {}

  IniFile run() {
    std::string_view line;
    while (reader_.next(line)) {
      const std::string_view stripped = strip(line);
      if (!stripped.empty() && (stripped.front() == '#' || stripped.front() == ';')) continue;
      if (continues_value(line, stripped)) continue;
      close_option();
      if (!section_header(stripped)) start_option(line, stripped);
    }
    close_option();
    return std::move(file_);
  }

 private:
  // Whether `line` belongs to the open option's value: a blank line, kept in case more
  // follows, or one indented deeper than the option's own line.
  bool continues_value(std::string_view line, std::string_view stripped) {
    if (!open_option_) return stripped.empty();
    if (!stripped.empty() && line.find_first_not_of(kBlanks) <= option_indent_) return false;
    parts_.push_back(stripped);
    return true;
  }

  // Starts the section that `stripped` names, when it is a "[name]" header.
  bool section_header(std::string_view stripped) {
    if (stripped.size() <= 2 || stripped.front() != '[' || stripped.back() != ']') return false;
    section_name_ = std::string(stripped.substr(1, stripped.size() - 2));
    if (!seen_sections_.insert(section_name_).second) {
      throw Failure(FailureKind::kDuplicateSection, {section_name_, reader_.number()});
    }
    if (section_name_ == kDefaultSection) {
      options_ = &file_.defaults_;
    } else {
      file_.index_.emplace(section_name_, file_.sections_.size());
      file_.sections_.push_back(Section{section_name_, {}});
      options_ = &file_.sections_.back().options;
    }
    section_keys_.clear();
    return true;
  }

  // Opens the option "key = value" or "key: value" that `stripped` holds.
  void start_option(std::string_view line, std::string_view stripped) {
    const auto delimiter = stripped.find_first_of("=:");
    const std::string_view name = delimiter == std::string_view::npos
                                      ? std::string_view{}
                                      : strip(stripped.substr(0, delimiter));
    if (name.empty()) {
      throw Failure(FailureKind::kMalformedLine, {reader_.number(), std::string(stripped)});
    }
    if (options_ == nullptr) {
      throw Failure(FailureKind::kOptionBeforeSection, {reader_.number(), std::string(stripped)});
    }
    key_ = lower(name);
    if (!section_keys_.insert(key_).second) {
      throw Failure(FailureKind::kDuplicateOption, {section_name_, key_, reader_.number()});
    }
    open_option_ = true;
    option_indent_ = line.find_first_not_of(kBlanks);
    parts_.push_back(strip(stripped.substr(delimiter + 1)));
  }

  void close_option() {
    if (open_option_) options_->emplace_back(std::move(key_), join_value(parts_));
    open_option_ = false;
    parts_.clear();
  }

  LineReader reader_;
  IniFile file_;
  Options* options_ = nullptr;  // of the current section; null before the first header
  std::string section_name_;
  std::set<std::string, std::less<>> section_keys_;
  std::set<std::string, std::less<>> seen_sections_;
  // The option whose value is still being read, with its parts so far.
  bool open_option_ = false;
  std::string key_;
  std::vector<std::string_view> parts_;
  std::size_t option_indent_ = 0;
};

IniFile IniFile::parse(std::string_view text) { return Parser(text).run(); }

std::vector<std::string> IniFile::sections() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const Section& section : sections_) names.push_back(section.name);
  return names;
}

bool IniFile::has_section(std::string_view name) const { return index_.count(name) != 0; }

Settings IniFile::table(std::string_view section) const {
  ExpansionBudget budget;
  return table(section, budget);
}

Settings IniFile::table(std::string_view section, ExpansionBudget& budget) const {
  const Options* own = nullptr;
  if (section != kDefaultSection) {
    const auto found = index_.find(section);
    if (found == index_.end()) throw Failure(FailureKind::kMissingSection, {std::string(section)});
    own = &sections_[found->second].options;
  }

  const std::string name_of_section(section);
  Resolver::RawValues raw;
  if (own != nullptr) {
    for (const auto& [name, value] : *own) raw[name] = value;
  }
  for (const auto& [name, value] : defaults_) {
    if (!raw.emplace(name, value).second) continue;  // the section sets it itself
    if (own != nullptr) spend(budget, name.size() + value.size(), name_of_section, name);
  }

  // Every option is worked out, used or not, so a fault shows at start-up.
  Resolver resolver(section, raw, budget);
  Settings table;
  for (const auto& [name, value] : raw) table.emplace(name, resolver.value(name));
  return table;
}

}  // namespace corvane
