// What the window keeps between runs: website data in the user's data folder,
// local storage across a restart and across the stop signals.

#include "host/tests/window_fixture_linux.hpp"

#include <signal.h>

#include <cstring>
#include <system_error>

namespace window_test {

TEST_F(Window, KeepsWebsiteDataInTheUsersDataFolder) {
  const fs::path expected = fs::path(g_get_user_data_dir()) / "com.brakton.Tallyroot";
  std::error_code ec;
  fs::remove_all(expected, ec);
  {
    auto events = std::make_shared<WindowEvents>();
    std::vector<std::string> calls;
    WindowOptions defaults;
    defaults.cache_dir = (dir_.path() / "cache").string();
    OpenWindow w(fake_dispatch(events, &calls), events, defaults);
    ASSERT_TRUE(w.loaded) << w.fatal;
    ASSERT_EQ(run_js(w.view(), "localStorage.setItem('app-language', JSON.stringify('en'));").error, "");
  }
  finish_window_session();
  EXPECT_TRUE(spin_until([&] { return fs::exists(expected / "localstorage"); }, std::chrono::seconds(10)));
  fs::remove_all(expected, ec);
}


// The stored value is one the page accepts and is not its default, written
// as the page writes it (a bare string): the page writes its settings back
// whenever it starts, and would put its default in place of a value it does
// not know. The first probe waits for that first write (on a busy machine it
// comes after the page has loaded), so the page's default cannot land on top
// of the probe's value, and what the next run reads is the same whether the
// page has written it back yet or not.
TEST_F(Window, LocalStorageSurvivesARestart) {
  fs::path data = dir_.path() / "data";
  EXPECT_EQ(probe(data,
                  "while (localStorage.getItem('app-theme-bg') === null)"
                  "  await new Promise((r) => setTimeout(r, 10));"
                  "const before = localStorage.getItem('app-theme-bg');"
                  "localStorage.setItem('app-theme-bg', 'ocean_calm');"
                  "return before;"),
            "\"pastel_clean\"\n");
  EXPECT_EQ(probe(data, "return localStorage.getItem('app-theme-bg');"), "\"ocean_calm\"\n");
  // The pre-paint script of the next run applied the stored value.
  EXPECT_EQ(probe(data, "return document.documentElement.getAttribute('data-theme');"), "\"ocean_calm\"\n");
}


TEST_F(Window, StopSignalsCloseTheWindowWithLocalStorageWritten) {
  fs::path data = dir_.path() / "data";
  // A key the page does not own: its settings write themselves back whenever it starts.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    std::string value = std::string("closed_by_") + strsignal(sig);
    auto [status, printed] =
        probe_until(data, "localStorage.setItem('stop-probe', JSON.stringify(" + json(value).dump() + ")); return 1;",
                    sig);
    EXPECT_EQ(printed, "1");
    EXPECT_EQ(status, 0) << strsignal(sig);
    EXPECT_EQ(probe(data, "return JSON.parse(localStorage.getItem('stop-probe'));"), json(value).dump() + "\n");
  }
}

}  // namespace window_test
