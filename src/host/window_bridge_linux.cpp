// The page's messages to the native side in the window: commands, the folder
// and file dialogs (window_chooser_linux.cpp) and the opener, each answered through
// the message's reply.

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "host/app_info.hpp"
#include "host/dispatch.hpp"
#include "host/opener.hpp"
#include "host/window_parts_linux.hpp"

namespace tallyroot::host::window_parts {

using nlohmann::json;

// One answer to the bridge script: {"ok":…} as a JS string.
void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, const Reply& answer) {
  std::string text = reply_envelope(answer);
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

namespace {

// A long command's answer, carried from its thread to the main loop.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  Reply answer;
};

gboolean deliver_reply(gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  reply_with(pending->reply, pending->context, pending->answer);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  return G_SOURCE_REMOVE;
}

// Runs a long command on a thread of its own, so that the main loop (and with
// it the window and the other commands) goes on; the answer is given on the
// main loop when the command ends.
void invoke_apart(State* state, WebKitScriptMessageReply* reply, JSCContext* context, std::string request) {
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context)), {}};
  ++*state->apart;
  try {
    std::thread([dispatch = state->dispatch, apart = state->apart, request = std::move(request), pending] {
      pending->answer = dispatch_request(dispatch, request);
      --*apart;
      g_idle_add_full(G_PRIORITY_DEFAULT, deliver_reply, pending, nullptr);
    }).detach();
  } catch (const std::system_error&) {
    --*state->apart;
    pending->answer = Reply{false, "geen thread voor de opdracht"};
    deliver_reply(pending);
  }
}

bool from_our_page(State* state) {
  const char* uri = webkit_web_view_get_uri(state->view);
  return uri && g_str_has_prefix(uri, kOriginPrefix);
}

}  // namespace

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
  json message = json::parse(text, nullptr, false);
  std::string kind = message.is_object() && message.contains("kind") && message["kind"].is_string()
                         ? message["kind"].get<std::string>()
                         : "";
  if (kind == "invoke") {
    if (message.contains("command") && message["command"].is_string() &&
        runs_apart(message["command"].get_ref<const std::string&>())) {
      invoke_apart(state, reply, context, std::move(text));
    } else {
      reply_with(reply, context, dispatch_request(state->dispatch, text));
    }
  } else if (kind == "pickFolder") {
    pick_folder(state, reply, context, message.value("texts", json()));
  } else if (kind == "pickFile" && message.contains("mode") && (message["mode"] == "open" || message["mode"] == "save")) {
    std::string suggested =
        message.contains("name") && message["name"].is_string() ? message["name"].get<std::string>() : std::string();
    std::string folder =
        message.contains("folder") && message["folder"].is_string() ? message["folder"].get<std::string>() : std::string();
    pick_file(state, reply, context, message["mode"] == "save", suggested, folder, message.value("texts", json()));
  } else if (kind == "openUrl" && message.contains("url") && message["url"].is_string()) {
    auto error = open_url(message["url"].get<std::string>());
    reply_with(reply, context, error ? Reply{false, *error} : Reply{true, "null"});
  } else {
    reply_with(reply, context, {false, "ongeldig verzoek"});
  }
  return TRUE;
}

}  // namespace tallyroot::host::window_parts
