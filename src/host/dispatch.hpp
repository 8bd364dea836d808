#pragma once
// How the host reaches the commands: one call per bridge command, answered
// with its JSON result or its error text. In the program this is
// CommandSurface::call; tests give a function of their own.

#include <functional>
#include <string_view>

#include "app/command_surface.hpp"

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

// The most requests one batch may carry.
inline constexpr std::size_t kMaxBatch = 16;

// Runs the body of a browser-mode request and gives the whole answer: one
// request as dispatch_request answers it, or a batch, a JSON array of up to
// kMaxBatch requests run in order, answered with the array of their
// envelopes. Questions asked together (a zoom asks five) then cost the page
// one round trip, not five. A batch that is empty, too long or too deep is
// answered with one error envelope and reaches no command. After a
// set_filter answered kCancelledOpen, the rest of its batch is answered so
// without running.
std::string dispatch_body(const Dispatch& dispatch, std::string_view body);

}  // namespace tallyroot::host
