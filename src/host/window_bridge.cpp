// The page's messages to the native side in the window: commands, the folder
// and file dialogs and the opener, each answered through the message's reply.

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <system_error>
#include <thread>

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

struct ChooserRequest {
  State* state;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

void on_chosen(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ChooserRequest> request(static_cast<ChooserRequest*>(data));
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

// Creates the one chooser of the window, or answers null when one is open
// already (a second request counts as cancelled).
GtkFileChooser* new_chooser(State* state, WebKitScriptMessageReply* reply, JSCContext* context, const char* title,
                            GtkFileChooserAction action, const char* accept, bool english) {
  if (state->chooser) {
    reply_with(reply, context, {true, "null"});
    return nullptr;
  }
  state->chooser = gtk_file_chooser_native_new(title, GTK_WINDOW(state->window), action, accept,
                                               english ? "_Cancel" : "_Annuleren");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(state->chooser), TRUE);
  auto* chooser = GTK_FILE_CHOOSER(state->chooser);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Opened on "Recent", the dialog would not take a typed path on Enter.
  gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  return chooser;
}

void show_chooser(State* state, WebKitScriptMessageReply* reply, JSCContext* context) {
  auto* request = new ChooserRequest{state, webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))};
  g_signal_connect(state->chooser, "response", G_CALLBACK(on_chosen), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(state->chooser));
}

// The dialog's own texts in the page's language ("nl" unless "en").
void pick_folder(State* state, WebKitScriptMessageReply* reply, JSCContext* context, bool english) {
  if (!new_chooser(state, reply, context, english ? "Choose a folder to scan" : "Kies een map om te scannen",
                   GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, english ? "_Choose" : "_Kiezen", english)) {
    return;
  }
  show_chooser(state, reply, context);
}

// A name the save dialog can offer: no folder separators or control
// characters, valid UTF-8, at most 200 bytes; "scan.json" when nothing is left.
std::string offered_name(const std::string& suggested) {
  std::string name;
  for (char c : suggested) name += (c == '/' || static_cast<unsigned char>(c) < 0x20) ? '-' : c;
  if (name.size() > 200) name.resize(200);
  if (!g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(name.c_str(), static_cast<gssize>(name.size()));
    name = valid;
    g_free(valid);
  }
  if (name.empty() || name == "." || name == "..") name = "scan.json";
  return name;
}

// "open": an existing file, JSON files offered first; "save": a new file's
// name, starting from the suggested one. Export refuses an existing file, so
// the dialog asks nothing about overwriting.
void pick_file(State* state, WebKitScriptMessageReply* reply, JSCContext* context, bool save,
               const std::string& suggested, bool english) {
  const char* title = save ? (english ? "Save the scan as" : "Scan opslaan als")
                           : (english ? "Open a saved scan" : "Opgeslagen scan openen");
  const char* accept = save ? (english ? "_Save" : "_Opslaan") : (english ? "_Open" : "_Openen");
  GtkFileChooser* chooser = new_chooser(state, reply, context, title,
                                        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, accept, english);
  if (!chooser) return;
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    gtk_file_chooser_set_current_name(chooser, offered_name(suggested).c_str());
  } else {
    GtkFileFilter* json_files = gtk_file_filter_new();
    gtk_file_filter_set_name(json_files, english ? "JSON files" : "JSON-bestanden");
    gtk_file_filter_add_pattern(json_files, "*.json");
    gtk_file_filter_add_pattern(json_files, "*.JSON");
    gtk_file_filter_add_mime_type(json_files, "application/json");
    gtk_file_chooser_add_filter(chooser, json_files);  // the chooser takes the reference
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, english ? "All files" : "Alle bestanden");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
    gtk_file_chooser_set_filter(chooser, json_files);
  }
  show_chooser(state, reply, context);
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
    bool english = message.contains("language") && message["language"] == "en";
    pick_folder(state, reply, context, english);
  } else if (kind == "pickFile" && message.contains("mode") && (message["mode"] == "open" || message["mode"] == "save")) {
    bool english = message.contains("language") && message["language"] == "en";
    std::string suggested =
        message.contains("name") && message["name"].is_string() ? message["name"].get<std::string>() : std::string();
    pick_file(state, reply, context, message["mode"] == "save", suggested, english);
  } else if (kind == "openUrl" && message.contains("url") && message["url"].is_string()) {
    auto error = open_url(message["url"].get<std::string>());
    reply_with(reply, context, error ? Reply{false, *error} : Reply{true, "null"});
  } else {
    reply_with(reply, context, {false, "ongeldig verzoek"});
  }
  return TRUE;
}

}  // namespace tallyroot::host::window_parts
