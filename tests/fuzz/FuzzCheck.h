#pragma once
// What a fuzz target does when a property fails: print why and abort, so
// libFuzzer keeps the input and the replay test fails.

#include <cstdio>
#include <cstdlib>
#include <sstream>

#define FUZZ_FAIL(what)                                                    \
  do {                                                                     \
    std::ostringstream fuzz_message;                                       \
    fuzz_message << what;                                                  \
    std::fprintf(stderr, "fuzz property failed: %s\n", fuzz_message.str().c_str()); \
    std::abort();                                                          \
  } while (false)

#define FUZZ_CHECK(condition, what) \
  do {                              \
    if (!(condition)) FUZZ_FAIL(what); \
  } while (false)
