// The folder and file dialogs the page opens through the bridge.

#include "host/tests/window_fixture_linux.hpp"

#include <fstream>

namespace window_test {

GtkDialog* open_chooser() {
  GtkDialog* found = nullptr;
  spin_until(
      [&] {
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next)
          if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found = GTK_DIALOG(l->data);
        g_list_free(all);
        return found != nullptr;
      },
      std::chrono::seconds(10));
  return found;
}

// The label of the chooser's button for `response`.
std::string button_label(GtkDialog* dialog, int response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
  const char* label = button && GTK_IS_BUTTON(button) ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
  return label ? label : "";
}

TEST_F(Window, FolderDialogAnswersAFolderOrNothing) {
  FakeWindow fake(options());
  auto& [events, calls, w] = fake;
  ASSERT_TRUE(w.loaded) << w.fatal;
  fs::path folder = dir_.path() / "chosen folder";
  fs::create_directories(folder);

  // Titled and labelled with the page's texts.
  ASSERT_EQ(run_js(w.view(), "window.__picked = window.tallyrootHost.pickFolder("
                             "{ title: 'Choose a folder to scan', accept: 'Choose', cancel: 'Cancel' });").error, "");
  GtkDialog* dialog = open_chooser();
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Choose a folder to scan");
  EXPECT_EQ(button_label(dialog, GTK_RESPONSE_ACCEPT), "_Choose");
  EXPECT_EQ(button_label(dialog, GTK_RESPONSE_CANCEL), "_Cancel");
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog)));
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.c_str());
  spin_until([] { return false; }, std::chrono::milliseconds(300));
  gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
  EXPECT_EQ(run_js(w.view(), "return await window.__picked;").json, json(folder.string()).dump());

  // Without texts (or with unfit ones): the program's name and the toolkit's own labels.
  ASSERT_EQ(run_js(w.view(), "window.__picked = window.tallyrootHost.pickFolder({ title: '  ', accept: 7 });").error, "");
  dialog = open_chooser();
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Tallyroot");
  gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
  EXPECT_EQ(run_js(w.view(), "return await window.__picked;").json, "null");
}

TEST_F(Window, FileDialogOpensAFileOrNamesANewOne) {
  FakeWindow fake(options());
  auto& [events, calls, w] = fake;
  ASSERT_TRUE(w.loaded) << w.fatal;
  const fs::path saved = dir_.path() / "saved scan.json";
  std::ofstream(saved) << "[]";

  ASSERT_EQ(run_js(w.view(), "window.__picked = window.tallyrootHost.pickFile('open', undefined, { title: "
                             "'Opgeslagen scan openen', accept: 'Openen', jsonFiles: 'JSON-bestanden', allFiles: 'Alle bestanden' });")
                .error,
            "");
  GtkDialog* dialog = open_chooser();
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Opgeslagen scan openen");
  EXPECT_EQ(button_label(dialog, GTK_RESPONSE_ACCEPT), "_Openen");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  ASSERT_EQ(g_slist_length(filters), 2u);  // JSON files, then all files
  EXPECT_EQ(gtk_file_chooser_get_filter(chooser), GTK_FILE_FILTER(filters->data));
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "JSON-bestanden");
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->next->data)), "Alle bestanden");
  g_slist_free(filters);
  // The chooser selects a file only once its folder has loaded, and a folder
  // load still running from its first folder can drop the selection on a busy
  // machine: the file is named again every half second until it is selected.
  auto named = std::chrono::steady_clock::time_point{};
  ASSERT_TRUE(spin_until([&] {
    char* name = gtk_file_chooser_get_filename(chooser);
    const bool there = name && saved == name;
    g_free(name);
    if (!there && std::chrono::steady_clock::now() - named > std::chrono::milliseconds(500)) {
      gtk_file_chooser_set_filename(chooser, saved.c_str());
      named = std::chrono::steady_clock::now();
    }
    return there;
  }, std::chrono::seconds(10)));
  gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
  EXPECT_EQ(run_js(w.view(), "return await window.__picked;").json, json(saved.string()).dump());

  // Saving offers the suggested name, with a folder separator made harmless;
  // a title of many lines is shown on one.
  ASSERT_EQ(run_js(w.view(), "window.__picked = window.tallyrootHost.pickFile('save', 'a/b-2026-12-19.json', "
                             "{ title: 'Save\\nthe scan as' });").error,
            "");
  dialog = open_chooser();
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Save the scan as");
  chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
  EXPECT_FALSE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
  char* offered = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(offered, "a-b-2026-12-19.json");
  g_free(offered);
  gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
  EXPECT_EQ(run_js(w.view(), "return await window.__picked;").json, "null");

  const JsResult odd = run_js(w.view(), "return await window.tallyrootHost.pickFile('delete');");
  EXPECT_NE(odd.error.find("mode"), std::string::npos) << odd.json;
}


}  // namespace window_test
