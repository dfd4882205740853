/*
 * Answers the view's requests for the app scheme from memory. WebKit calls serve() for each
 * request, serve_page() picks the status, body and type, and finish() wraps them in a response
 * with the page's security headers. register_app_scheme() ties this to a web context.
 */
#include "shell/linux/scheme.hpp"

#include <libsoup/soup.h>

#include "shell/common/origin.hpp"
#include "shell/common/page.hpp"

namespace launcher::shell {
namespace {

// Each layer holds its own reference to the one below: the stream to the bytes, the response to
// the stream. That is why the local references are dropped along the way. g_bytes_new() copies the
// body, so nothing points into `body` afterwards.
void finish(WebKitURISchemeRequest* request, int status, const char* reason, std::string body, std::string_view type) {
  gsize size = body.size();
  GBytes* bytes = g_bytes_new(body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  // `type` is a string_view and need not end in a null byte, so a std::string is made for the C
  // call.
  webkit_uri_scheme_response_set_content_type(response, std::string(type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // With headers given, the view takes the type from them as well; without it, style sheets
  // are refused as untyped.
  soup_message_headers_append(headers, "Content-Type", std::string(type).c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", page_policy().c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The response takes ownership of the headers, so they are not released here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  PageResponse page = serve_page(webkit_uri_scheme_request_get_uri(request));
  finish(request, page.status, page.reason, std::move(page.body), page.type);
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
