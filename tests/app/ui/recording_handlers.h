// Board handlers for tests: every operation records its callback's name and arguments (as
// text, in order), then hands the call on to the operation of `Base` when `forward` is set,
// then runs `after`, if set, so a test can answer a callback as the application would.
#pragma once

#include "app/bridge/callbacks.h"

#include <functional>
#include <string>
#include <vector>

namespace vl::test {

struct Call {
  std::string callback;
  std::vector<std::string> args;
  bool operator==(const Call&) const = default;
  // "card_action(3|hide)"
  std::string text() const {
    std::string out = callback + "(";
    for (std::size_t i = 0; i < args.size(); ++i) out += (i == 0 ? "" : "|") + args[i];
    return out + ")";
  }
};

inline std::string call_arg(int value) { return std::to_string(value); }
inline std::string call_arg(bool value) { return value ? "true" : "false"; }
inline std::string call_arg(const std::string& value) { return value; }

template <typename Base>
class RecordingHandlersOn : public Base {
 public:
  using Base::Base;

  std::vector<Call> calls;
  bool forward = false;
  std::function<void(const Call&)> after;

  // The calls as text, "name(arg|arg)", in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Call& call : calls) out.push_back(call.text());
    return out;
  }

#define VL_TEST_ARG_TEXTS_0()
#define VL_TEST_ARG_TEXTS_1(T1, a1) call_arg(a1)
#define VL_TEST_ARG_TEXTS_2(T1, a1, T2, a2) call_arg(a1), call_arg(a2)
#define VL_TEST_ARG_TEXTS_3(T1, a1, T2, a2, T3, a3) call_arg(a1), call_arg(a2), call_arg(a3)
#define VL_TEST_RECORD(name, method, arity, params)                                                  \
  void method(const vl::app::HandlerContext& context VL_CALLBACK_PARAMS(arity, params)) override { \
    calls.push_back({#name, {VL_TEST_ARG_TEXTS_##arity params}});                                 \
    if (forward) Base::method(context VL_CALLBACK_ARGS(arity, params));                         \
    after_call();                                                                                 \
  }
  VL_ROOT_CALLBACKS(VL_TEST_RECORD)
#undef VL_TEST_RECORD

 private:
  void after_call() {
    // A copy: the hook may replace itself.
    if (const auto hook = after) hook(calls.back());
  }
};

using RecordingHandlers = RecordingHandlersOn<vl::app::BoardHandlers>;

}  // namespace vl::test
