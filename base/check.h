#pragma once
// QX_CHECK: a programmer error that must stop the program in every build
// (release builds compile assert() out). For wiring mistakes that show at
// start-up, never for anything a peer, a file or a user can cause.

#include <cstdio>
#include <cstdlib>

#define QX_CHECK(condition, message)                                                            \
  do {                                                                                          \
    if (!(condition)) {                                                                         \
      std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, #condition,    \
                   message);                                                                    \
      std::abort();                                                                             \
    }                                                                                           \
  } while (false)
