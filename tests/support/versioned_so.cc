// The library that versioned_library.h describes: its contents do not matter, only that a
// process maps it under its versioned file name.
extern "C" __attribute__((visibility("default"))) int corvane_versioned_library() { return 1; }
