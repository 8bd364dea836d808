#include "host/dispatch.hpp"

#include <nlohmann/json.hpp>

#include "app/args.hpp"

namespace tallyroot::host {

using nlohmann::json;

std::string reply_envelope(const Reply& reply) {
  if (reply.ok) return R"({"ok":true,"value":)" + (reply.text.empty() ? std::string("null") : reply.text) + "}";
  return R"({"ok":false,"error":)" + json(reply.text).dump(-1, ' ', false, json::error_handler_t::replace) + "}";
}

namespace {

Reply dispatch_parsed(const Dispatch& dispatch, const json& request) {
  if (!request.is_object()) return {false, "ongeldig verzoek: geen JSON-object"};
  auto command = request.find("command");
  if (command == request.end() || !command->is_string()) return {false, "ongeldig verzoek: command ontbreekt"};
  auto args = request.find("args");
  if (args != request.end() && !args->is_object()) return {false, "ongeldig verzoek: args is geen object"};
  std::string args_text = args == request.end() ? "{}" : args->dump();
  return dispatch(command->get_ref<const std::string&>(), args_text);
}

}  // namespace

Reply dispatch_request(const Dispatch& dispatch, std::string_view request_json) {
  // Checked before parsing: the arguments are written out again below, recursively.
  if (!tallyroot::nesting_within(request_json)) return {false, kTooDeep};
  json request = json::parse(request_json, nullptr, false);
  if (request.is_discarded()) return {false, "ongeldig verzoek: geen JSON-object"};
  return dispatch_parsed(dispatch, request);
}

std::string dispatch_body(const Dispatch& dispatch, std::string_view body) {
  const auto first = body.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || body[first] != '[') return reply_envelope(dispatch_request(dispatch, body));
  // One level more than a single request: the array around the requests.
  if (!tallyroot::nesting_within(body.substr(first + 1))) return reply_envelope({false, kTooDeep});
  json batch = json::parse(body, nullptr, false);
  if (batch.is_discarded() || !batch.is_array()) return reply_envelope({false, "ongeldig verzoek: geen JSON-object"});
  if (batch.empty()) return reply_envelope({false, "ongeldig verzoek: lege reeks verzoeken"});
  if (batch.size() > kMaxBatch)
    return reply_envelope({false, "ongeldig verzoek: meer dan " + std::to_string(kMaxBatch) + " verzoeken tegelijk"});
  std::string out = "[";
  // The questions asked with a filter are about the tree it makes: once it is
  // refused as overtaken by a newer one, they are answered so too, unasked.
  bool overtaken = false;
  for (const json& request : batch) {
    if (out.size() > 1) out += ',';
    if (overtaken) {
      out += reply_envelope({false, std::string(kCancelledOpen)});
      continue;
    }
    const Reply reply = dispatch_parsed(dispatch, request);
    overtaken = !reply.ok && reply.text == kCancelledOpen && request.is_object() &&
                request.value("command", json()) == "set_filter";
    out += reply_envelope(reply);
  }
  return out + "]";
}

}  // namespace tallyroot::host
