#pragma once
// Inside the desktop window: its state, and the handlers that the window's
// files give each other. Not for use outside src/host/window*.cpp.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "host/csp.hpp"
#include "host/window.hpp"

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

// window_page.cpp: what the web view shows and may do.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer state);
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer);
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer);
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer);

// window_bridge.cpp: the page's messages to the native side.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer state);

}  // namespace window_parts

}  // namespace tallyroot::host
