// The window's folder and file dialogs: the system's own chooser, titled and
// labelled with the texts the page sends in its language. Without them the
// chooser takes the program's name and the toolkit's own button labels.

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

#include "app/user_folders.hpp"
#include "host/app_info.hpp"
#include "host/window_parts_linux.hpp"

namespace tallyroot::host::window_parts {

using nlohmann::json;

std::optional<std::string> chooser_text(const json& texts, const char* key) {
  if (!texts.is_object()) return std::nullopt;
  auto found = texts.find(key);
  if (found == texts.end() || !found->is_string()) return std::nullopt;
  const std::string& given = found->get_ref<const std::string&>();
  // Validated before it is cut, so that a long text costs no more than its first part.
  std::string text = given.substr(0, kMaxChooserText * 2);
  if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    text = valid;
    g_free(valid);
  }
  // One line: control characters (a line break among them) become spaces.
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  if (text.size() > kMaxChooserText) {
    const char* cut = g_utf8_find_prev_char(text.c_str(), text.c_str() + kMaxChooserText + 1);
    text.resize(cut ? static_cast<std::size_t>(cut - text.c_str()) : 0);
  }
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  return text;
}

std::optional<std::string> chooser_button(const json& texts, const char* key) {
  auto text = chooser_text(texts, key);
  if (!text) return std::nullopt;
  // Underscores of the text stay underscores; its first letter is the mnemonic.
  std::string label = "_";
  for (char c : *text) {
    if (c == '_') label += '_';
    label += c;
  }
  return label;
}

namespace {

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

const char* or_null(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

// Creates the one chooser of the window, or answers null when one is open
// already (a second request counts as cancelled).
GtkFileChooser* new_chooser(State* state, WebKitScriptMessageReply* reply, JSCContext* context, const json& texts,
                            GtkFileChooserAction action) {
  if (state->chooser) {
    reply_with(reply, context, {true, "null"});
    return nullptr;
  }
  const auto title = chooser_text(texts, "title");
  const auto accept = chooser_button(texts, "accept");
  const auto cancel = chooser_button(texts, "cancel");
  state->chooser = gtk_file_chooser_native_new(title ? title->c_str() : kProductName, GTK_WINDOW(state->window), action,
                                               or_null(accept), or_null(cancel));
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

// A filter of the open dialog, named by the page or, without a name, by its pattern.
GtkFileFilter* file_filter(const json& texts, const char* key, const char* pattern) {
  GtkFileFilter* filter = gtk_file_filter_new();
  const auto name = chooser_text(texts, key);
  gtk_file_filter_set_name(filter, name ? name->c_str() : pattern);
  gtk_file_filter_add_pattern(filter, pattern);
  return filter;
}

}  // namespace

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

void pick_folder(State* state, WebKitScriptMessageReply* reply, JSCContext* context, const json& texts) {
  if (!new_chooser(state, reply, context, texts, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER)) return;
  show_chooser(state, reply, context);
}

// "open": an existing file, JSON files offered first; "save": a new file's
// name, starting from the suggested one. Export refuses an existing file, so
// the dialog asks nothing about overwriting.
void pick_file(State* state, WebKitScriptMessageReply* reply, JSCContext* context, bool save,
               const std::string& suggested, const std::string& folder, const json& texts) {
  GtkFileChooser* chooser =
      new_chooser(state, reply, context, texts, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN);
  if (!chooser) return;
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    // Never the scanned folder by default: a file saved there shows up as growth in its next scan.
    std::optional<std::string> start;
    if (!folder.empty() && folder[0] == '/' && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) start = folder;
    if (!start) start = documents_folder();
    if (start) gtk_file_chooser_set_current_folder(chooser, start->c_str());
    gtk_file_chooser_set_current_name(chooser, offered_name(suggested).c_str());
  } else {
    GtkFileFilter* json_files = file_filter(texts, "jsonFiles", "*.json");
    gtk_file_filter_add_pattern(json_files, "*.JSON");
    gtk_file_filter_add_mime_type(json_files, "application/json");
    gtk_file_chooser_add_filter(chooser, json_files);  // the chooser takes the reference
    gtk_file_chooser_add_filter(chooser, file_filter(texts, "allFiles", "*"));
    gtk_file_chooser_set_filter(chooser, json_files);
  }
  show_chooser(state, reply, context);
}

}  // namespace tallyroot::host::window_parts
