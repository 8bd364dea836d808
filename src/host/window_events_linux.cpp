// Scan events into the window's page, through the GTK main loop.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "host/window_linux.hpp"

namespace tallyroot::host {

using nlohmann::json;

struct WindowEvents::Target {
  WebKitWebView* view = nullptr;  // touched on the main thread only
};

namespace {

struct PendingEvent {
  std::shared_ptr<WindowEvents::Target> target;
  std::string script;
};

gboolean deliver_event(gpointer data) {
  std::unique_ptr<PendingEvent> pending(static_cast<PendingEvent*>(data));
  if (WebKitWebView* view = pending->target->view)
    webkit_web_view_evaluate_javascript(view, pending->script.c_str(), static_cast<gssize>(pending->script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

std::string js_string(std::string_view text) {
  return json(std::string(text)).dump(-1, ' ', true, json::error_handler_t::replace);
}

}  // namespace

WindowEvents::WindowEvents() : target_(std::make_shared<Target>()) {}

void WindowEvents::emit(std::string_view event, std::string payload_json) {
  auto* pending = new PendingEvent{target_, "window.__tallyrootHostDeliver&&window.__tallyrootHostDeliver(" +
                                                js_string(event) + "," + js_string(payload_json) + ")"};
  // The main loop runs the delivery; g_idle_add is safe from any thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, deliver_event, pending, nullptr);
}

void WindowEvents::attach(WebKitWebView* view) { target_->view = view; }

}  // namespace tallyroot::host
