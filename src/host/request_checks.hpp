#pragma once
// The checks the browser mode makes on a request's head, before it reads
// any body: which address it was sent to, whether it carries the run's
// token, what it may send.

#include <httplib.h>

#include <cstddef>
#include <optional>
#include <string>

namespace tallyroot::host {

// Compares in time that depends only on the token's length.
bool same_token(const std::string& given, const std::string& token);

// True when a Host header names the loopback address (any port).
bool loopback_host(const std::string& host);

// True when the request carries the token, in the X-Tallyroot-Token header or
// in the query (?token=).
bool carries_token(const httplib::Request& req, const std::string& token);

// True when Accept-Encoding allows Brotli.
bool accepts_brotli(const httplib::Request& req);

struct Refusal {
  int status;
  std::string text;
};

// Why a request is refused before its body is read: a foreign Host, a body
// sent anywhere but to the bridge with the token, a declared length above
// `max_body`. Requests without a body pass; their handlers check the token.
std::optional<Refusal> refusal_before_body(const httplib::Request& req, const std::string& token,
                                           std::size_t max_body);

inline constexpr const char* kTokenHeader = "X-Tallyroot-Token";
inline constexpr const char* kInvokePath = "/bridge/invoke";

}  // namespace tallyroot::host
