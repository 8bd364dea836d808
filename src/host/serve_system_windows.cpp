#include "host/serve_system.hpp"

#include <winsock2.h>
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "wide_windows.hpp"

namespace tallyroot::host {

void fill_random(unsigned char* out, std::size_t size) {
  while (size > 0) {
    const ULONG part = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      std::fputs("tallyroot: BCryptGenRandom failed\n", stderr);
      std::abort();
    }
    out += part;
    size -= part;
  }
}

// Sockets are not bound by a descriptor table here; the same ceiling as on
// Linux keeps the same behaviour under a flood.
std::size_t waiting_limit() { return 256; }

void clear_socket_error() { WSASetLastError(0); }

std::string socket_error_text() {
  const int code = WSAGetLastError();
  return windows_platform::error_text(static_cast<std::uint32_t>(code ? code : WSAEADDRINUSE));
}

namespace {

// Set by a console stop request (Ctrl+C, Ctrl+Break, the console closing, the
// user logging off, the system shutting down) or by request_stop().
HANDLE stop_event = nullptr;

BOOL WINAPI on_console_stop(DWORD kind) {
  switch (kind) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      SetEvent(stop_event);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void take_stop_requests() {
  stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!stop_event) {
    std::fputs("tallyroot: CreateEvent failed\n", stderr);
    std::abort();
  }
  SetConsoleCtrlHandler(on_console_stop, TRUE);
}

void wait_for_stop() { WaitForSingleObject(stop_event, INFINITE); }

void request_stop() { SetEvent(stop_event); }

}  // namespace tallyroot::host
