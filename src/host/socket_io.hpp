#pragma once
// The few socket calls the browser mode makes itself, in one form for every
// system: a socket handle, non-blocking sends and receives, waiting for a
// socket, and closing it. The system's forms are in socket_io_linux.cpp and
// socket_io_windows.cpp.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tallyroot::host {

#ifdef _WIN32
using Socket = std::uintptr_t;  // SOCKET
#else
using Socket = int;
#endif

// What a non-blocking send or receive did: a count of bytes (0 from
// recv_now: the peer has closed), or one of these.
inline constexpr long kWouldBlock = -1;
inline constexpr long kFailed = -2;

long recv_now(Socket s, char* data, std::size_t size);
long send_now(Socket s, const char* data, std::size_t size);

// Waits until the socket can be read (or written), or is closed or broken;
// false when `timeout_ms` passes first.
bool wait_socket(Socket s, bool for_writing, int timeout_ms);

// Ends both directions and closes the socket.
void close_socket(Socket s);
// Sends no more; the socket stays open for reading.
void shutdown_send(Socket s);
// Ends both directions and leaves the socket open (a thread blocked on it returns).
void shutdown_both(Socket s);

// An accepted connection as the browser mode keeps it: answers leave at once
// (no Nagle delay) and the socket never blocks in a send or receive.
void prepare_connection(Socket s);

// The listening socket's options: on Linux SO_REUSEADDR only (the HTTP
// library's default adds SO_REUSEPORT, with which a second server on the same
// port would start and share the connections); on Windows
// SO_EXCLUSIVEADDRUSE, so that no other program can bind the port as well.
void listening_socket_options(Socket s);
// The library listens with a backlog of 5; a burst of connections from
// elsewhere would then keep the page's own waiting for a retry.
void listen_longer(Socket s);

// The numeric address and port of the socket's peer (or its own, `local`).
void socket_address(Socket s, bool local, std::string& ip, int& port);

}  // namespace tallyroot::host
