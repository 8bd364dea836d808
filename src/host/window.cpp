/*
 * Shows the built-in page in a GTK window with a WebKit view and connects it to the native side.
 * The page's files come from embedded assets through a custom URI scheme; its messages arrive in
 * on_script_message, which answers each through its reply object, while native events travel the
 * other way through WindowEvents::emit and the main loop. The signal handlers share one State,
 * owned by DesktopWindow, so it must outlive the view and the context. run_window checks the
 * display, builds the window, runs the loop, and calls finish_window_session after the window is
 * destroyed.
 */
#include "host/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

#include "host/app_info.hpp"
#include "host/assets.hpp"
#include "host/csp.hpp"
#include "host/opener.hpp"
#include "host/web_processes.hpp"

namespace tallyroot::host {

using nlohmann::json;

// ---------------------------------------------------------------- events

struct WindowEvents::Target {
  WebKitWebView* view = nullptr;  // touched on the main thread only
};

namespace {

// One event on its way to the main loop. It shares the target rather than holding the view, so an
// event still queued when the window goes finds a null view and is dropped.
struct PendingEvent {
  std::shared_ptr<WindowEvents::Target> target;
  std::string script;
};

// Takes ownership of the pending event and frees it on return, whether or not a view was there.
// G_SOURCE_REMOVE makes the idle callback run once.
gboolean deliver_event(gpointer data) {
  std::unique_ptr<PendingEvent> pending(static_cast<PendingEvent*>(data));
  if (WebKitWebView* view = pending->target->view)
    webkit_web_view_evaluate_javascript(view, pending->script.c_str(), static_cast<gssize>(pending->script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

// Turns text into a JavaScript string literal by writing it as a JSON string. The output is pure
// ASCII, so quotes, newlines and separators such as U+2028 cannot break the script, and bytes that
// are not valid UTF-8 become a replacement character instead of an exception.
std::string js_string(std::string_view text) {
  return json(std::string(text)).dump(-1, ' ', true, json::error_handler_t::replace);
}

}  // namespace

WindowEvents::WindowEvents() : target_(std::make_shared<Target>()) {}

// The payload is passed as a string holding JSON, not as an object: event scan with payload
// {"n":1} ends in ("scan","{\"n\":1}"), so the receiver has to parse the second argument. The &&
// guard makes the script do nothing while the page has not yet defined the function.
void WindowEvents::emit(std::string_view event, std::string payload_json) {
  auto* pending = new PendingEvent{target_, "window.__tallyrootHostDeliver&&window.__tallyrootHostDeliver(" +
                                                js_string(event) + "," + js_string(payload_json) + ")"};
  // The main loop runs the delivery; g_idle_add is safe from any thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, deliver_event, pending, nullptr);
}

// Call on the main thread, where deliver_event reads the pointer without a lock. Null detaches the
// view, after which queued and later events are dropped.
void WindowEvents::attach(WebKitWebView* view) { target_->view = view; }

// ---------------------------------------------------------------- window

struct DesktopWindow::State {
  Dispatch dispatch;
  std::shared_ptr<WindowEvents> events;
  WindowOptions options;
  // Set back to null through a weak pointer when GTK destroys the window, so the destructor can
  // tell whether the user closed it already.
  GtkWidget* window = nullptr;
  // No reference is held here; the view belongs to the window's container and goes with it.
  WebKitWebView* view = nullptr;
  // Holds a reference of its own, released by the destructor after the window is gone.
  WebKitWebContext* context = nullptr;
  // Not null while a folder dialog is open, which also serves as the mark that refuses a second
  // one.
  GtkFileChooserNative* chooser = nullptr;
  // Separates a failed start, reported through fatal, from a later loss of the web process, which
  // is met with a reload.
  bool loaded_once = false;
  std::function<void()> loaded;
  std::function<void(const std::string&)> fatal;
  std::string csp = content_security_policy(BridgeMode::window);
};

namespace {

using State = DesktopWindow::State;

// The request makes its own use of the error and does not take ownership, so it is freed here.
void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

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

  // WebKit reads the stream after this function has returned, so the decompressed bytes live on
  // the heap. The GBytes owns the string and deletes it when its last reference goes.
  auto* bytes = new std::string(decompress(*asset));
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  std::string type(asset->content_type);
  // WebKit takes the bare type while the header keeps the parameters: "text/html; charset=utf-8"
  // gives "text/html" here. The comparison that adds the content security policy relies on the
  // stripped form.
  std::string mime = type.substr(0, type.find(';'));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  if (mime == "text/html") soup_message_headers_replace(headers, "Content-Security-Policy", state->csp.c_str());
  // The response takes ownership of the headers, which is why they are not released below with the
  // stream, the body and the response.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// One answer to the bridge script: {"ok":…} as a JS string.
void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, const Reply& answer) {
  std::string text = reply_envelope(answer);
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// What the dialog's answer needs once on_script_message has returned. It holds its own references
// to the reply and the JavaScript context, and on_folder_chosen releases both.
struct FolderRequest {
  State* state;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

// Answers the page when the dialog closes. Cancelling is a success with the text null; choosing
// /home/a gives the JSON string "/home/a", quotes included. Clearing state->chooser lets the next
// request open a dialog again.
void on_folder_chosen(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<FolderRequest> request(static_cast<FolderRequest*>(data));
  Reply answer{true, "null"};
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      // A Linux file name may hold bytes that are not UTF-8. They are replaced in the answer, as
      // dump would otherwise throw inside a GTK callback.
      answer.text = json(std::string(name)).dump(-1, ' ', false, json::error_handler_t::replace);
      g_free(name);
    }
  }
  reply_with(request->reply, request->context, answer);
  webkit_script_message_reply_unref(request->reply);
  g_object_unref(request->context);
  request->state->chooser = nullptr;
  g_object_unref(dialog);
}

// The dialog's own texts in the page's language ("nl" unless "en").
void pick_folder(State* state, WebKitScriptMessageReply* reply, JSCContext* context, bool english) {
  if (state->chooser) {  // one dialog at a time; a second request counts as cancelled
    reply_with(reply, context, {true, "null"});
    return;
  }
  state->chooser = gtk_file_chooser_native_new(english ? "Choose a folder to scan" : "Kies een map om te scannen",
                                               GTK_WINDOW(state->window), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                               english ? "_Choose" : "_Kiezen", english ? "_Cancel" : "_Annuleren");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(state->chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(state->chooser), FALSE);
  // Limits the choice to local files, so that an accepted folder has a path for
  // gtk_file_chooser_get_filename to return.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(state->chooser), TRUE);
  // The dialog is answered long after this call returns, and WebKit keeps the reply open only
  // while someone holds a reference to it.
  auto* request = new FolderRequest{state, webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))};
  g_signal_connect(state->chooser, "response", G_CALLBACK(on_folder_chosen), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(state->chooser));
}

// Compares the view's current address with the page's origin. The address is null before anything
// is loaded, which counts as not ours.
bool from_our_page(State* state) {
  const char* uri = webkit_web_view_get_uri(state->view);
  return uri && g_str_has_prefix(uri, kOriginPrefix);
}

// Entry point for the page's messages: JSON text with a "kind" that selects a command, the folder
// dialog or the opener. Each path replies at once, except an opened folder dialog, which replies
// from on_folder_chosen. Commands run right here on the main loop, so the window does not respond
// until dispatch_request returns. TRUE tells WebKit that the message is handled.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<State*>(data);
  JSCContext* context = jsc_value_get_context(value);
  if (!from_our_page(state) || !jsc_value_is_string(value)) {
    reply_with(reply, context, {false, "geweigerd"});
    return TRUE;
  }
  char* raw = jsc_value_to_string(value);
  std::string text = raw ? raw : "";
  g_free(raw);
  // With exceptions off, bad JSON gives a discarded value that is not an object. Its kind becomes
  // empty, and the message ends in the last branch as an invalid request.
  json message = json::parse(text, nullptr, false);
  std::string kind = message.is_object() && message.contains("kind") && message["kind"].is_string()
                         ? message["kind"].get<std::string>()
                         : "";
  if (kind == "invoke") {
    // The dispatcher gets the original text, not the parsed message.
    reply_with(reply, context, dispatch_request(state->dispatch, text));
  } else if (kind == "pickFolder") {
    bool english = message.contains("language") && message["language"] == "en";
    pick_folder(state, reply, context, english);
  } else if (kind == "openUrl" && message.contains("url") && message["url"].is_string()) {
    // The result holds a message on failure and is empty on success, so a set value turns into a
    // negative reply.
    auto error = open_url(message["url"].get<std::string>());
    reply_with(reply, context, error ? Reply{false, *error} : Reply{true, "null"});
  } else {
    reply_with(reply, context, {false, "ongeldig verzoek"});
  }
  return TRUE;
}

// The window shows the page and nothing else: every other address goes to
// the default browser (when it is one of the four allowed kinds) or nowhere.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Returning FALSE leaves the decision to WebKit, which goes on with the load; TRUE means that it
  // was decided here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_ignore(decision);  // never a download
      return TRUE;
    }
    return FALSE;
  }
  // Two decision types remain here, navigation and new window, and both carry a navigation action.
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string target = uri ? uri : "";
  // A new-window request falls through even for the page's own address, so the page cannot open a
  // second window on itself.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && g_str_has_prefix(target.c_str(), kOriginPrefix))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  if (is_openable_url(target)) {
    if (auto error = open_url(target))
      std::fprintf(stderr, "tallyroot: cannot open %s: %s\n", target.c_str(), error->c_str());
  }
  return TRUE;
}

// Refuses whatever the page asks for, such as location or notifications, without showing a
// question. TRUE stops further handling of the signal.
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
  // The loop runs over a copy of the list because removing an item changes the menu's own list
  // during the walk. The copy is shallow, so g_list_free releases the links and not the items.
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
  // A fresh copy is needed, since the first one still lists the items that were just removed.
  items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    bool separator = webkit_context_menu_item_is_separator(item);
    // Starting with previous_separator true treats a leading separator as a doubled one. For
    // example, separator, Copy, separator, separator, Select All becomes Copy, separator, Select
    // All. A removed separator leaves the flag as it was, so the next one is judged against the
    // last item kept.
    if (separator && (previous_separator || !l->next))
      webkit_context_menu_remove(menu, item);
    else
      previous_separator = separator;
  }
  g_list_free(items);
  // TRUE keeps the menu from appearing, which happens when nothing is left in it.
  return webkit_context_menu_get_n_items(menu) == 0;
}

// Runs the loaded callback after each finished load, so also after the reload that follows a lost
// web process. The callback must bear being called more than once. WebKit reports the finished
// state after a failed load too.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<State*>(data);
  if (event != WEBKIT_LOAD_FINISHED) return;
  state->loaded_once = true;
  if (state->loaded) state->loaded();
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* state = static_cast<State*>(data);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "the web view's process crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "the web view's process ran out of memory"
                                                                         : "the web view's process ended";
  // Reloading a page that has never loaded could repeat the same failure without end, so before
  // the first finished load the reason goes to the fatal callback instead.
  if (!state->loaded_once) {
    if (state->fatal) state->fatal(why);
    return;
  }
  std::fprintf(stderr, "tallyroot: %s; reloading the page\n", why);
  webkit_web_view_load_uri(view, kPageUri);
}

gboolean on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return FALSE; }

// Works on a best-effort basis: with no icon asset, no SVG loader or a failed decode, the window
// simply keeps its default icon.
void set_icon(GtkWindow* window) {
  const Asset* icon = find_asset("/icon.svg");
  if (!icon) return;
  std::string svg = decompress(*icon);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type("image/svg+xml", nullptr);
  if (!loader) return;
  // The size has to be known before the first bytes are written, so that the vector image is drawn
  // at 256 by 256 rather than scaled afterwards.
  gdk_pixbuf_loader_set_size(loader, 256, 256);
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(svg.data()), svg.size(), nullptr);
  // The close call stands before && ok because a loader must be closed even after a failed write;
  // the other order would skip it.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  // The pixbuf belongs to the loader. The window takes its own reference, so the loader may be
  // released next.
  if (GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) gtk_window_set_icon(window, pixbuf);
  g_object_unref(loader);
}

// Until the page paints, the view shows this colour: the page's own base
// colour in the shade its pre-paint script picks by default (dark in the
// evening and at night, or when the desktop prefers dark), so the window does
// not flash a different colour before the page appears.
void set_first_background(GtkWidget* window, WebKitWebView* view) {
  gboolean prefer_dark = FALSE;
  char* theme = nullptr;
  // g_object_get hands over a copy of the theme name, freed below.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme,
               nullptr);
  // Lower case lets one search find both "Adwaita-dark" and "Adwaita-Dark".
  char* lower = theme ? g_ascii_strdown(theme, -1) : nullptr;
  bool dark = prefer_dark || (lower && g_strrstr(lower, "dark"));
  g_free(lower);
  g_free(theme);
  GDateTime* now = g_date_time_new_now_local();
  int hour = g_date_time_get_hour(now);
  g_date_time_unref(now);
  // The dark hours run past midnight, hence the "or": 20:00 and 06:59 are dark, 07:00 and 19:59
  // are light.
  dark = dark || hour >= 20 || hour < 7;
  const char* base = dark ? "#090d16" : "#eef2f6";
  GdkRGBA colour;
  gdk_rgba_parse(&colour, base);
  webkit_web_view_set_background_color(view, &colour);
  // The window shows through until the web view has its first frame.
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = std::string("window { background-color: ") + base + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  // The provider is added to this window's style context alone, at a priority above the theme's.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

// A folder set in the options is used as it stands; an empty one becomes a folder named after the
// application id below base.
std::string app_folder(const std::string& chosen, const char* base) {
  if (!chosen.empty()) return chosen;
  char* path = g_build_filename(base, kApplicationId, nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

}  // namespace

// Builds everything from the inside out: the context with its scheme, the content manager with the
// bridge, the settings, the view, then the window. The load comes after the handlers are connected
// and the events are attached. The handlers receive the raw State pointer, which stays the same
// for the object's life because State is allocated on the heap.
DesktopWindow::DesktopWindow(Dispatch dispatch, std::shared_ptr<WindowEvents> events, WindowOptions options)
    : state_(std::make_unique<State>()) {
  State* s = state_.get();
  s->dispatch = std::move(dispatch);
  s->events = std::move(events);
  s->options = std::move(options);

  // Website data (the page's local storage) lives in the per-user data folder.
  std::string data_dir = app_folder(s->options.data_dir, g_get_user_data_dir());
  std::string cache_dir = app_folder(s->options.cache_dir, g_get_user_cache_dir());
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  s->context = webkit_web_context_new_with_website_data_manager(data);
  // The context keeps its own reference to the data manager. The content manager and the settings
  // are released in the same way once the view holds them.
  g_object_unref(data);
  webkit_web_context_set_cache_model(s->context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The scheme must be known before the page is loaded, since the page's own address uses it.
  webkit_web_context_register_uri_scheme(s->context, kScheme, on_scheme_request, s, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(s->context);
  // Pages from the scheme count as a secure context, as https pages do, and web features that
  // demand one are available to them.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const HostScript& bridge = host_script("window-bridge");
  std::string bridge_text(bridge.text);
  // The bridge script goes into the top frame of the application's own pages and runs before their
  // scripts, so the page can rely on it from its first line.
  const char* allow[] = {"tallyroot://app/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(bridge_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The signal is connected before the handler is registered, so no message can arrive without a
  // listener. The detail after the colons must equal the registered name.
  g_signal_connect(content, "script-message-with-reply-received::tallyroot", G_CALLBACK(on_script_message), s);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "tallyroot", nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, s->options.devtools);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, s->options.console_to_stdout);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // The page plays no media and uses no WebGL: leaving them off keeps the
  // web process from loading the multimedia stack.
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_default_charset(settings, "utf-8");
  webkit_settings_set_user_agent_with_application_details(settings, kProductName, kVersion);

  // The context and the content manager can be given only while the view is being created, hence
  // g_object_new with properties.
  s->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s->context, "user-content-manager",
                                         content, "settings", settings, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  g_signal_connect(s->view, "decide-policy", G_CALLBACK(on_decide_policy), s);
  g_signal_connect(s->view, "permission-request", G_CALLBACK(on_permission_request), s);
  g_signal_connect(s->view, "context-menu", G_CALLBACK(on_context_menu), s);
  g_signal_connect(s->view, "load-changed", G_CALLBACK(on_load_changed), s);
  g_signal_connect(s->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), s);
  g_signal_connect(s->view, "create", G_CALLBACK(on_create), s);

  s->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(s->window);
  gtk_window_set_title(window, kWindowTitle);
  gtk_window_set_role(window, kWindowLabel);
  gtk_window_set_default_size(window, kWindowWidth, kWindowHeight);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  set_icon(window);
  set_first_background(s->window, s->view);
  // The container takes over the view's initial floating reference, so destroying the window
  // releases the view as well.
  gtk_container_add(GTK_CONTAINER(s->window), GTK_WIDGET(s->view));
  g_object_add_weak_pointer(G_OBJECT(s->window), reinterpret_cast<gpointer*>(&s->window));
  // Connected with null data; the destructor finds this handler again by the same function and
  // data.
  if (s->options.quit_on_close) g_signal_connect(s->window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  s->events->attach(s->view);
  webkit_web_view_load_uri(s->view, kPageUri);
  gtk_widget_show_all(s->window);
  gtk_widget_grab_focus(GTK_WIDGET(s->view));
}

// The order matters. Detaching first makes queued events harmless, the dialog goes before its
// parent window, and the context is released last, after the view that uses it.
// finish_window_session counts on that release to let the network process end.
DesktopWindow::~DesktopWindow() {
  State* s = state_.get();
  s->events->attach(nullptr);
  if (s->chooser) gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(s->chooser));
  if (s->window) {
    // Without this, destroying the window here would call gtk_main_quit again, although the loop
    // may have ended already. With quit_on_close off there is no match and nothing happens.
    g_signal_handlers_disconnect_by_func(s->window, reinterpret_cast<gpointer>(gtk_main_quit), nullptr);
    gtk_widget_destroy(s->window);
  }
  if (s->context) g_object_unref(s->context);
}

// Null once GTK has destroyed the window.
GtkWindow* DesktopWindow::window() const { return GTK_WINDOW(state_->window); }
WebKitWebView* DesktopWindow::view() const { return state_->view; }
void DesktopWindow::on_loaded(std::function<void()> callback) { state_->loaded = std::move(callback); }
// Called with the reason when the web process ends before the first finished load. With no
// callback set, that failure goes unreported.
void DesktopWindow::on_fatal(std::function<void(const std::string&)> callback) { state_->fatal = std::move(callback); }

// Returns 0 after a normal close and 1 when there is no usable display or the page's process ends
// before its first load. The events object is made before the dispatcher, so that commands can
// keep it for sending, and the window later attaches its view to the same object.
int run_window(const std::function<Dispatch(std::shared_ptr<WindowEvents>)>& make_dispatch) {
  g_set_prgname(kApplicationId);  // the window's class and app id match the .desktop file
  g_set_application_name(kProductName);
  const char* display = g_getenv("DISPLAY");
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as missing.
  bool no_display = (!display || !*display) && (!wayland || !*wayland);
  if (no_display) {
    std::fprintf(stderr,
                 "%s: no display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                 "Without a desktop, run `tallyroot --serve [--port N]` and open the address it prints in a "
                 "browser (from another machine through an SSH tunnel: ssh -L N:127.0.0.1:N HOST).\n",
                 kStartFailure);
    return 1;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    // When DISPLAY is empty, WAYLAND_DISPLAY is sure to hold a value here, because the check above
    // has returned if both were missing.
    std::fprintf(stderr, "%s: cannot open the display %s\n", kStartFailure, display && *display ? display : wayland);
    return 1;
  }

  auto events = std::make_shared<WindowEvents>();
  Dispatch dispatch = make_dispatch(events);
  WindowOptions options;
  // Exactly "1" turns the developer tools on; g_strcmp0 accepts the null of an unset variable.
  options.devtools = g_strcmp0(g_getenv("TALLYROOT_DEVTOOLS"), "1") == 0;
  int status = 0;
  {
    // The surrounding block destroys the window before finish_window_session runs. Without it the
    // context would still be alive there and the wait would use up its limit.
    DesktopWindow window(std::move(dispatch), events, options);
    // The callback refers to status, which is declared outside the block and so outlives the
    // window.
    window.on_fatal([&status](const std::string& why) {
      std::fprintf(stderr, "%s: %s\n", kStartFailure, why.c_str());
      status = 1;
      gtk_main_quit();
    });
    gtk_main();
  }
  finish_window_session();
  return status;
}

// Call this after the DesktopWindow is destroyed and on the main thread, since it runs the main
// loop's remaining work itself.
void finish_window_session() {
  // With the window's context gone, WebKit's network process writes out the
  // page's local storage and ends; ending before it does would lose the last
  // settings. A network process that hangs keeps the program no longer than
  // the limit.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    // Handles what is pending without blocking, so that cleanup WebKit has queued on the main loop
    // can take place before the process check.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (!network_process_running()) break;
    // Pauses two milliseconds between checks instead of spinning, which makes at most about 2500
    // rounds in the five seconds.
    g_usleep(2000);
  } while (std::chrono::steady_clock::now() < limit);
}

}  // namespace tallyroot::host
