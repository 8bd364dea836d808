// The page's messages to the native side in the window: commands, the folder
// dialog and the opener, each answered through the message's reply.

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "host/app_info.hpp"
#include "host/dispatch.hpp"
#include "host/opener.hpp"
#include "host/window_parts.hpp"

namespace tallyroot::host::window_parts {

using nlohmann::json;

namespace {

// One answer to the bridge script: {"ok":…} as a JS string.
void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, const Reply& answer) {
  std::string text = reply_envelope(answer);
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

struct FolderRequest {
  State* state;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

void on_folder_chosen(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<FolderRequest> request(static_cast<FolderRequest*>(data));
  Reply answer{true, "null"};
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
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
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(state->chooser), TRUE);
  // Opened on "Recent", the dialog would not take a typed path on Enter.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(state->chooser), g_get_home_dir());
  auto* request = new FolderRequest{state, webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))};
  g_signal_connect(state->chooser, "response", G_CALLBACK(on_folder_chosen), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(state->chooser));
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
    reply_with(reply, context, dispatch_request(state->dispatch, text));
  } else if (kind == "pickFolder") {
    bool english = message.contains("language") && message["language"] == "en";
    pick_folder(state, reply, context, english);
  } else if (kind == "openUrl" && message.contains("url") && message["url"].is_string()) {
    auto error = open_url(message["url"].get<std::string>());
    reply_with(reply, context, error ? Reply{false, *error} : Reply{true, "null"});
  } else {
    reply_with(reply, context, {false, "ongeldig verzoek"});
  }
  return TRUE;
}

}  // namespace tallyroot::host::window_parts
