// Usage event keys of the board's actions, and the day keys of the usage log. Pure
// functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared/json.h"

namespace vl::app {

// The usage key of a menu, shelf, link or setting action ("card.hide", "shelf.add",
// "link.repo", "setting.theme", ...); "other" for any pair it does not know. Kind and action
// compare exactly, except the link prefixes "link:" and "test:".
std::string usage_event_key(std::string_view kind, std::string_view action);

// The keys of `object`, in its order, that compare byte-wise greater than `low` and
// smaller than `high`.
std::vector<std::string> next_day_key_between(const Json& object, std::string_view low, std::string_view high);

// The local calendar date of `ms` as a day key ("2031-03-31").
std::string local_day_key(std::int64_t ms);

// The local dates of now_ms − i days, for i from `first` up to but not including `last`.
std::vector<std::string> recent_day_keys(std::int64_t now_ms, int first, int last);

}  // namespace vl::app
