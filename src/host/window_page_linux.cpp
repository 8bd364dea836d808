// What the window's web view shows and may do: the built-in page under its
// policy, nothing else; other addresses go to the default browser.

#include <cstdio>
#include <optional>
#include <string>

#include "host/app_info.hpp"
#include "host/assets.hpp"
#include "host/opener.hpp"
#include "host/render_device.hpp"
#include "host/window_parts_linux.hpp"

namespace tallyroot::host::window_parts {

namespace {

// Ends the request with an error, so that the load fails at once instead of waiting for an answer.
// The caller keeps ownership of the GError, hence the free.
void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

// Serves tallyroot://app/PATH from the built-in assets.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<State*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  std::optional<std::string> path;
  if (uri) {
    const char* host = g_uri_get_host(uri);
    if (host && std::string_view(host) == "app") path = g_uri_get_path(uri);
    g_uri_unref(uri);
  }
  const Asset* asset = path ? find_asset(*path) : nullptr;
  if (!asset) return finish_not_found(request);

  // On the heap because WebKit may read the stream after this function has returned; the GBytes
  // free function deletes it. Any change to the text must come before the GBytes is made, which
  // keeps the pointer and size it is given.
  auto* bytes = new std::string(decompress(*asset));
  // The same test as the one that chose the view's painting mode.
  if (std::string_view(asset->content_type).starts_with("text/html"))
    *bytes = mark_painting_mode(std::move(*bytes), hardware_rendering_available());
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  std::string type(asset->content_type);
  // "text/html; charset=utf-8" gives "text/html"; without a semicolon find returns npos and substr
  // keeps the whole type. The header below still carries the full value.
  std::string mime = type.substr(0, type.find(';'));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  if (mime == "text/html") soup_message_headers_replace(headers, "Content-Security-Policy", state->csp.c_str());
  // The response takes over the headers, so they are not released below with the other objects.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only this function's references go here: the response keeps the stream, and the stream the
  // bytes, for as long as WebKit needs them.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// The window shows the page and nothing else: every other address goes to
// the default browser (when it is one of the four allowed kinds) or nowhere.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // TRUE tells WebKit that the decision has been made here; FALSE leaves it to the default
  // handling, which lets the load go on.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_ignore(decision);  // never a download
      return TRUE;
    }
    return FALSE;
  }
  // The two remaining types, navigation and new window, both carry a navigation decision, so the
  // cast holds for either.
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string target = uri ? uri : "";
  // Only a navigation in place may stay in the view. A request for a new window is refused even
  // for the page's own origin.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && g_str_has_prefix(target.c_str(), kOriginPrefix))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  if (is_openable_url(target)) {
    if (auto error = open_url(target))
      std::fprintf(stderr, "tallyroot: cannot open %s: %s\n", target.c_str(), error->c_str());
  }
  return TRUE;
}

// Refuses whatever the page asks for; TRUE keeps the default handler from deciding again.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// Keeps the context menu to what fits a page that is an application:
// no going back, reloading, opening in new windows or downloading.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  static const WebKitContextMenuAction dropped[] = {
      WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
      WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
      WEBKIT_CONTEXT_MENU_ACTION_STOP,
      WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD,
      WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD,
  };
  // A copy, since removing an item alters the menu's own list during the walk.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    for (auto d : dropped)
      if (action == d) webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  // Leading, trailing and doubled separators left behind.
  bool previous_separator = true;
  // Copied afresh, because the first copy still names the items just removed.
  items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    bool separator = webkit_context_menu_item_is_separator(item);
    // Separator, Copy, separator, separator, Inspect becomes Copy, separator, Inspect: the initial
    // true drops the first, and the kept separator makes the next one a double.
    if (separator && (previous_separator || !l->next))
      webkit_context_menu_remove(menu, item);
    else
      previous_separator = separator;
  }
  g_list_free(items);
  // TRUE suppresses the menu, so that one with nothing left in it does not open.
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace tallyroot::host::window_parts
