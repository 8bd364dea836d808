#include "host/dispatch.hpp"

#include <nlohmann/json.hpp>

#include "args.hpp"

namespace tallyroot::host {

using nlohmann::json;

std::string reply_envelope(const Reply& reply) {
  if (reply.ok) return R"({"ok":true,"value":)" + (reply.text.empty() ? std::string("null") : reply.text) + "}";
  return R"({"ok":false,"error":)" + json(reply.text).dump(-1, ' ', false, json::error_handler_t::replace) + "}";
}

Reply dispatch_request(const Dispatch& dispatch, std::string_view request_json) {
  // Checked before parsing: the arguments are written out again below, recursively.
  if (!tallyroot::nesting_within(request_json)) return {false, kTooDeep};
  json request = json::parse(request_json, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return {false, "ongeldig verzoek: geen JSON-object"};
  auto command = request.find("command");
  if (command == request.end() || !command->is_string()) return {false, "ongeldig verzoek: command ontbreekt"};
  auto args = request.find("args");
  if (args != request.end() && !args->is_object()) return {false, "ongeldig verzoek: args is geen object"};
  std::string args_text = args == request.end() ? "{}" : args->dump();
  return dispatch(command->get_ref<const std::string&>(), args_text);
}

}  // namespace tallyroot::host
