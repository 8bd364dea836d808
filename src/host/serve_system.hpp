#pragma once
// What the browser mode asks of the system besides sockets: random bytes for
// the token, how many connections may wait, the text of a socket error, and
// the requests to stop (signals on Linux, Ctrl+C and its kin on Windows).
// serve_system_linux.cpp and serve_system_windows.cpp hold the two forms.

#include <cstddef>
#include <string>

namespace tallyroot::host {

// Fills `out` from the system's random source; ends the process if there is none.
void fill_random(unsigned char* out, std::size_t size);

// How many connections may wait for a request: well below the number of
// handles the process may hold, so that a flood of them leaves the scanner
// its folders.
std::size_t waiting_limit();

// Forgets the last socket error; the system's text for the one since (that
// the address is taken when none was recorded).
void clear_socket_error();
std::string socket_error_text();

// From here on the process's stop requests go to wait_for_stop() instead of
// ending it. Call once, before wait_for_stop().
void take_stop_requests();
// Blocks until a stop request comes in, or request_stop() is called.
void wait_for_stop();
void request_stop();

}  // namespace tallyroot::host
