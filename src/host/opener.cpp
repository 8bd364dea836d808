#include "host/opener.hpp"

#include <gio/gio.h>

#include <array>
#include <memory>

namespace tallyroot::host {

namespace {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFreeDeleter>;

std::string take_error(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

std::optional<std::string> launch_default(const char* uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &error)) return std::nullopt;
  return take_error(error, "geen programma om dit te openen");
}

// A D-Bus call with a bounded wait: a file manager that is being started by
// activation gets a few seconds, a missing one fails at once.
constexpr int kShowItemsTimeoutMs = 5000;

bool show_items(const char* uri) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  const char* uris[] = {uri, nullptr};
  GVariant* result = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs,
      nullptr, &error);
  g_object_unref(bus);
  if (!result) {
    // A file manager that is still starting after the wait will show the
    // item itself; opening the folder as well would give two windows.
    bool slow = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    g_clear_error(&error);
    return slow;
  }
  g_variant_unref(result);
  return true;
}

}  // namespace

bool is_openable_url(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  std::string scheme = g_uri_get_scheme(uri);
  g_uri_unref(uri);
  for (auto& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
  static constexpr std::array<const char*, 4> allowed = {"http", "https", "mailto", "tel"};
  for (const char* s : allowed)
    if (scheme == s) return true;
  return false;
}

std::optional<std::string> open_url(const std::string& url) {
  if (!is_openable_url(url)) return std::string("adres niet toegestaan");
  return launch_default(url.c_str());
}

std::optional<std::string> reveal_in_file_manager(const std::string& path) {
  GError* error = nullptr;
  GChars uri(g_filename_to_uri(path.c_str(), nullptr, &error));
  if (!uri) return take_error(error, "ongeldig pad");
  if (show_items(uri.get())) return std::nullopt;

  GChars parent(g_path_get_dirname(path.c_str()));
  GChars parent_uri(g_filename_to_uri(parent.get(), nullptr, &error));
  if (!parent_uri) return take_error(error, "ongeldig pad");
  return launch_default(parent_uri.get());
}

}  // namespace tallyroot::host
