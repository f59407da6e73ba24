// Owns a posix_spawn list of descriptor changes for the test helpers that start children.
#ifndef CORVANE_TESTS_SUPPORT_SPAWN_FILE_ACTIONS_H_
#define CORVANE_TESTS_SUPPORT_SPAWN_FILE_ACTIONS_H_

#include <spawn.h>

namespace corvane::testing {

// Initialised on construction, destroyed on every path out.
class SpawnFileActions {
 public:
  SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_SPAWN_FILE_ACTIONS_H_
