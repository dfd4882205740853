#include "shell/linux/web_view.hpp"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "build_config.hpp"
#include "base/log.hpp"
#include "shell/common/origin.hpp"
#include "shell/linux/scheme.hpp"
#include "platform/files.hpp"

namespace launcher::shell {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // New windows never open; links off the launcher go through the opener.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || uri == nullptr || !navigation_allowed(uri)) {
    log::warn(std::string("view: refused to navigate to ") + (uri != nullptr ? uri : "nothing"));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);  // notifications and the rest go through the shell
  return TRUE;
}

WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, build::kProductName);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), view);
}

// WebKit keeps its folders as Unicode text, read through the file-name encoding: a name that
// does not convert reaches it as an empty path, and every store would land in the working folder.
bool webkit_can_hold(const std::filesystem::path& folder) {
  gchar* text = g_filename_to_utf8(folder.c_str(), -1, nullptr, nullptr, nullptr);
  gchar* back = text != nullptr ? g_filename_from_utf8(text, -1, nullptr, nullptr, nullptr) : nullptr;
  bool same = back != nullptr && folder.native() == back;
  g_free(back);
  g_free(text);
  return same;
}

// Without a storage folder the page's storage (the remembered login among it) lives only as
// long as the process.
Result<WebKitWebContext*> make_context(Result<std::filesystem::path> storage) {
  if (storage && !webkit_can_hold(*storage)) {
    gchar* shown = g_filename_display_name(storage->parent_path().c_str());
    std::string name = shown;
    g_free(shown);
    return std::unexpected(Error::text("the view cannot keep its storage in " + name + ": the folder's name is not valid UTF-8"));
  }
  // The storage holds the login token: only the player may enter its folders.
  for (const auto& folder : storage ? std::vector{storage->parent_path(), *storage} : std::vector<std::filesystem::path>{}) {
    auto made = platform::create_private_folder(folder);
    if (made) continue;
    storage = std::unexpected(Error::text("cannot create the view's storage folder " + made.error().detail));
    break;
  }
  WebKitWebsiteDataManager* data =
      storage ? webkit_website_data_manager_new("base-data-directory", storage->c_str(), "base-cache-directory",
                                                (*storage / "cache").c_str(), nullptr)
              : webkit_website_data_manager_new_ephemeral();
  // The page at rest holds about 45 MB of its own. Above 30 MB WebKit lets go, at each check
  // (every 30 s), of the caches nothing uses and of the freed heap: 7 MiB at home. Collecting
  // and dropping compiled script only comes past 95 MB.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, 100);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.95);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.3);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                  "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);
  // One page that never navigates away: no back-forward cache, and pictures no longer shown are
  // let go of instead of kept decoded for a page that will not come back.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

// Without a GPU render node (or when Mesa is told to draw in software) the compositor's GL runs
// on the CPU, and every animated frame costs a copy of the whole layer tree: the view draws
// without compositing there, which measured at a fraction of the CPU and memory.
bool gl_is_software() {
  const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced != nullptr && std::string_view(forced) != "" && std::string_view(forced) != "0") return true;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD")) return false;
  }
  return true;
}

void set_acceleration(WebKitSettings* settings) {
  // DUSKHOLLOW_COMPOSITING=on|off overrides the guess, for a driver that lies about itself.
  const char* forced = std::getenv("DUSKHOLLOW_COMPOSITING");
  const std::string_view choice = forced != nullptr ? forced : "";
  if (choice == "off" || (choice != "on" && gl_is_software())) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    log::info("view: accelerated compositing off (software GL)");
  } else {
    log::info("view: accelerated compositing as WebKit chooses");
  }
}

WebKitSettings* view_settings() {
  WebKitSettings* settings = webkit_settings_new();
  set_acceleration(settings);
#ifdef DUSKHOLLOW_TEST_HOOKS
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  return settings;
}

}  // namespace

void set_view_environment() {
  g_setenv(kViewJitVariable, "0", FALSE);  // a player's own choice stands
}

Result<WebKitWebView*> create_web_view(const ViewOptions& options) {
  WebKitWebContext* context = TRY(make_context(options.storage));
  register_app_scheme(context);
  bool automation = false;
#ifdef DUSKHOLLOW_TEST_HOOKS
  automation = options.automation;
#else
  (void)options;
#endif
  WebKitSettings* settings = view_settings();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            automation, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
  }
  g_object_unref(context);  // the view holds it
  GdkRGBA ink{0.078, 0.067, 0.051, 1.0};
  webkit_web_view_set_background_color(view, &ink);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  return view;
}

}  // namespace launcher::shell
