/*
 * Judges a request from its head alone. The server runs refusal_before_body both before routing
 * and before answering "100 Continue", and it builds on loopback_host and same_token. The other
 * two checks refuse nothing themselves: one tells whether a connection has shown the token, the
 * other which form of a file to send. No state is kept between calls.
 */
#include "host/request_checks.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace tallyroot::host {

bool same_token(const std::string& given, const std::string& token) {
  if (given.size() != token.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered over the whole length instead of stopping at the first, so the time
  // taken does not tell how many leading characters matched.
  for (size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  return diff == 0;
}

// Any port, so that an SSH tunnel to another local port still works; any
// other name may be a foreign site reaching us through DNS rebinding.
bool loopback_host(const std::string& host) {
  std::string name = host;
  // An IPv6 address has colons of its own, so its brackets mark where the name ends: "[::1]:8080"
  // gives "[::1]".
  if (!name.empty() && name.front() == '[') {
    auto close = name.find(']');
    if (close == std::string::npos) return false;
    std::string rest = name.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    name = name.substr(0, close + 1);
  } else if (auto colon = name.rfind(':'); colon != std::string::npos) {
    std::string port = name.substr(colon + 1);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return false;
    name = name.substr(0, colon);
  }
  // Host names ignore case, so "LOCALHOST:8080" passes as well.
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

// The server uses this answer only to mark the connection; the handlers still compare the token
// themselves.
bool carries_token(const httplib::Request& req, const std::string& token) {
  return same_token(req.get_header_value(kTokenHeader), token) || same_token(req.get_param_value("token"), token);
}

bool accepts_brotli(const httplib::Request& req) {
  // "gzip, deflate, br;q=0.5": br with a q-value above 0.
  std::string accept = req.get_header_value("Accept-Encoding");
  size_t pos = 0;
  while (pos < accept.size()) {
    size_t end = accept.find(',', pos);
    if (end == std::string::npos) end = accept.size();
    std::string item = accept.substr(pos, end - pos);
    // Moved on before the name is tested, so that the continue below cannot loop on the same item.
    pos = end + 1;
    size_t semi = item.find(';');
    std::string name = item.substr(0, semi);
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    if (name != "br") continue;
    if (semi == std::string::npos) return true;
    size_t q = item.find("q=", semi);
    // The first "br" item decides: "br;q=0.5" gives true, "br;q=0" false, and a missing q-value
    // counts as allowed.
    return q == std::string::npos || std::strtod(item.c_str() + q + 2, nullptr) > 0.0;
  }
  return false;
}

std::optional<Refusal> refusal_before_body(const httplib::Request& req, const std::string& token,
                                           std::size_t max_body) {
  if (!loopback_host(req.get_header_value("Host")))
    return Refusal{403, "Tallyroot answers only under the address 127.0.0.1"};
  // These pass without a token here, so a handler that needs it must check it.
  if (req.method == "GET" || req.method == "HEAD") return std::nullopt;
  if (req.method != "POST" || req.path != kInvokePath) return Refusal{405, "method not allowed"};
  if (!same_token(req.get_header_value(kTokenHeader), token)) return Refusal{403, "token missing or wrong"};
  // A chunked body declares no length and passes; the invoke handler enforces the same limit while
  // reading.
  if (req.has_header("Content-Length")) {
    const std::string text = req.get_header_value("Content-Length");
    errno = 0;
    char* end = nullptr;
    unsigned long long length = std::strtoull(text.c_str(), &end, 10);
    // strtoull would stop quietly at the "x" in "12x", cap an overflowing number and wrap a
    // negative one, so each case is tested for. A length equal to max_body is still accepted.
    if (text.empty() || *end != '\0' || errno == ERANGE || text.find('-') != std::string::npos)
      return Refusal{400, "bad Content-Length"};
    if (length > max_body) return Refusal{413, "request body too large"};
  }
  return std::nullopt;
}

}  // namespace tallyroot::host
