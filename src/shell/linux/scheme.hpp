#pragma once
#include <webkit2/webkit2.h>

namespace launcher::shell {

// Serves the embedded assets as "duskhollow://app/<path>", a secure origin that may make
// cross-origin requests to the site.
void register_app_scheme(WebKitWebContext* context);

}  // namespace launcher::shell
