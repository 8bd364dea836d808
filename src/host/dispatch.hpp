#pragma once
// How the host reaches the commands: one call per bridge command, answered
// with its JSON result or its error text. In the program this is
// CommandSurface::call; tests give a function of their own.

#include <functional>
#include <string_view>

#include "command_surface.hpp"

namespace tallyroot::host {

using Dispatch = std::function<Reply(std::string_view command, std::string_view args_json)>;

// The whole answer the page's bridge script receives for one request:
// {"ok":true,"value":RESULT} or {"ok":false,"error":"TEXT"}.
std::string reply_envelope(const Reply& reply);

// The answer to a request nested deeper than tallyroot::kMaxNesting.
inline constexpr const char* kTooDeep = "ongeldig verzoek: te diep genest";

// Runs one bridge request given as {"command":"…","args":{…}}; a malformed
// request (not JSON, no command name, arguments that are not an object, or
// nested too deeply) gets an error reply and reaches no command.
Reply dispatch_request(const Dispatch& dispatch, std::string_view request_json);

}  // namespace tallyroot::host
