// A Windows SDK header that WebView2.h includes and MinGW-w64 does not ship: the token its
// add_/remove_ event methods exchange.
#pragma once
#include <stdint.h>

typedef struct EventRegistrationToken {
  int64_t value;
} EventRegistrationToken;
