#pragma once
// Inside the desktop window: its state, and the handlers that the window's
// files give each other. Not for use outside src/host/window*.cpp.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/csp.hpp"
#include "host/window_linux.hpp"

namespace tallyroot::host {

struct DesktopWindow::State {
  Dispatch dispatch;
  std::shared_ptr<WindowEvents> events;
  WindowOptions options;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  GtkFileChooserNative* chooser = nullptr;
  // Long commands (see runs_apart) under way on threads of their own.
  std::shared_ptr<std::atomic<int>> apart = std::make_shared<std::atomic<int>>(0);
  bool loaded_once = false;
  std::function<void()> loaded;
  std::function<void(const std::string&)> fatal;
  std::string csp = content_security_policy(BridgeMode::window);
};

namespace window_parts {

using State = DesktopWindow::State;

// window_page_linux.cpp: what the web view shows and may do.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer state);
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer);
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer);
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer);

// window_bridge_linux.cpp: the page's messages to the native side.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer state);
// One answer to the bridge script.
void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, const Reply& answer);

// window_chooser_linux.cpp: the folder and file dialogs, with the page's `texts`
// ({title, accept, cancel, jsonFiles, allFiles}, each optional).
void pick_folder(State* state, WebKitScriptMessageReply* reply, JSCContext* context, const nlohmann::json& texts);
// A save dialog starts in `folder` when that is an existing folder, else in
// the user's documents folder.
void pick_file(State* state, WebKitScriptMessageReply* reply, JSCContext* context, bool save,
               const std::string& suggested, const std::string& folder, const nlohmann::json& texts);
std::string offered_name(const std::string& suggested);
// The most bytes of one text the page gives the chooser.
inline constexpr std::size_t kMaxChooserText = 160;
// texts[key] fit for a dialog: valid UTF-8 on one line, at most
// kMaxChooserText bytes, trimmed; nothing when it is absent, not a string or blank.
std::optional<std::string> chooser_text(const nlohmann::json& texts, const char* key);
// The same as a button's label, its first letter the mnemonic.
std::optional<std::string> chooser_button(const nlohmann::json& texts, const char* key);

}  // namespace window_parts

}  // namespace tallyroot::host
