#include "shell/linux/scheme.hpp"

#include <libsoup/soup.h>

#include "shell/common/origin.hpp"
#include "shell/common/page.hpp"

namespace launcher::shell {
namespace {

void finish(WebKitURISchemeRequest* request, const PageResponse& page) {
  gsize size = page.body.size();
  GBytes* bytes = g_bytes_new(page.body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status), page.reason);
  webkit_uri_scheme_response_set_content_type(response, std::string(page.type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : page.headers()) soup_message_headers_append(headers, std::string(name).c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  PageResponse page = serve_page(webkit_uri_scheme_request_get_uri(request));
  finish(request, page);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context) {
  std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace launcher::shell
