// The survey's one look at every process, against stand-ins under names of the test's own:
// it must find what the search by name, the refusal explanation and the report on the name
// each found when they named every process for themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Vellox/Vellox.h"
#include "Vellox/name_survey.h"
#include "Vellox/refusal.h"
#include "standin.h"
#include "unique_name.h"

namespace vellox {
namespace {

using corvane::testing::Standin;

struct SurveyCase {
  const char* label;
  // The stand-ins, started in this order under these names ("@": the test's own).
  std::vector<const char*> programs;
  std::optional<std::size_t> ended;  // the one among them killed before the survey
  const char* configured;
  std::vector<std::size_t> matches;  // which of them have the name
  std::vector<std::pair<std::size_t, NearMiss>> near_misses;
};

void PrintTo(const SurveyCase& c, std::ostream* out) { *out << c.label; }

// What a search by name took, or the message it gave instead.
std::string outcome(Vellox& vellox, const std::function<Process&(Vellox&)>& search) {
  try {
    const Process& process = search(vellox);
    return process.name + " (" + std::to_string(process.pid) + ")";
  } catch (const VelloxError& error) {
    return error.arguments();
  }
}

std::vector<ProcessId> refused_ids(const std::string& configured,
                                   const std::vector<ProcessId>& unchecked) {
  std::vector<ProcessId> ids;
  for (const RefusedProcess& process : find_refused(configured, unchecked)) {
    ids.push_back(process.pid);
  }
  return ids;
}

class OneLook : public ::testing::TestWithParam<SurveyCase> {};

TEST_P(OneLook, FindsWhatTheSearchAndTheExplanationFind) {
  const SurveyCase& c = GetParam();
  std::vector<std::unique_ptr<Standin>> standins;
  for (const char* program : c.programs) {
    standins.push_back(std::make_unique<Standin>(
        corvane::testing::StandinOptions{.program_name = unique(program)}));
  }
  if (c.ended) standins[*c.ended]->kill_only();
  const auto pid_of = [&](std::size_t i) { return static_cast<ProcessId>(standins[i]->pid()); };
  const std::string configured = unique(c.configured);

  const NameSurvey survey = survey_name(configured);

  // Same-name processes and candidates in the search's order, increasing id.
  std::vector<ProcessId> expected;
  for (const std::size_t i : c.matches) expected.push_back(pid_of(i));
  std::sort(expected.begin(), expected.end());
  std::vector<ProcessId> matches;
  for (const SurveyedProcess& process : survey.matches) matches.push_back(process.pid);
  EXPECT_EQ(matches, expected);
  std::vector<ProcessId> candidates;
  for (const Candidate& candidate : survey.candidates) candidates.push_back(candidate.pid);
  EXPECT_EQ(candidates, expected) << "the test may read every stand-in's path";

  std::vector<std::pair<ProcessId, NearMiss>> expected_close;
  for (const auto& [i, how] : c.near_misses) expected_close.emplace_back(pid_of(i), how);
  std::sort(expected_close.begin(), expected_close.end());
  std::vector<std::pair<ProcessId, NearMiss>> close;
  for (const CloseProcess& process : survey.near_misses) {
    close.emplace_back(process.process.pid, process.how);
  }
  EXPECT_EQ(close, expected_close);

  // The search over the survey takes what the search by name takes, and leaves the
  // explanation the same processes to call refused.
  Vellox by_name;
  Vellox by_survey;
  EXPECT_EQ(
      outcome(by_survey, [&](Vellox& v) -> Process& { return v.get_process_by_name(survey); }),
      outcome(by_name, [&](Vellox& v) -> Process& { return v.get_process_by_name(configured); }));
  EXPECT_EQ(by_survey.unchecked, matches);
  EXPECT_EQ(refused_ids(configured, by_survey.unchecked),
            refused_ids(configured, by_name.unchecked));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, OneLook,
    ::testing::Values(
        SurveyCase{
            "NoneHasTheName", {"s-@-Emu.exe"}, {}, "s-@-emu.exe", {}, {{0, NearMiss::kLetterCase}}},
        SurveyCase{"TwoHaveIt", {"s-@.exe", "s-@.exe"}, {}, "s-@", {0, 1}, {}},
        SurveyCase{"OneHasItOneComesClose",
                   {"s-@.exe.exe", "s-@.exe"},
                   {},
                   "s-@.exe",
                   {1},
                   {{0, NearMiss::kExtraExe}}},
        // An ended process has no executable left to name: neither search may take it.
        SurveyCase{"TheFirstHasEnded", {"s-@.exe", "s-@.exe"}, 0, "s-@.exe", {1}, {}}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace vellox
