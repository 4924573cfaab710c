/*
 * Handles paths purely as text: symbolic links are not resolved and nothing is checked for
 * existence. A relative path is joined to the working folder, then split at slashes and rebuilt
 * without "." and "..". Relative paths are computed from two such normalised forms, while dirname
 * looks only at the text given.
 */
#include "core/shared/nodepath.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/shared/text.h"

namespace vl {
namespace {

// The working folder as text, "/" when the system cannot tell it (for example when it has
// been removed).
std::string working_folder() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      return to_valid_utf8(buffer.data());
    }
    // Only ERANGE means the buffer was too small; doubling ends once 2 MiB has failed too.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return "/";
    buffer.resize(buffer.size() * 2);
  }
}

// The views point into `absolute`, which must outlive them. Empty parts are dropped: "//a/" gives
// just "a".
std::vector<std::string_view> components(std::string_view absolute) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= absolute.size()) {
    std::size_t end = absolute.find('/', start);
    if (end == std::string_view::npos) end = absolute.size();
    if (end > start) out.push_back(absolute.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string absolute_path(std::string_view path) {
  std::string joined;
  if (!path.empty() && path.front() == '/') {
    joined = path;
  } else {
    joined = working_folder();
    joined += '/';
    joined += path;
  }
  std::vector<std::string_view> kept;
  for (std::string_view part : components(joined)) {
    if (part == ".") continue;
    if (part == "..") {
      // At the root there is nothing to remove, so "/../a" becomes "/a".
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string out;
  for (std::string_view part : kept) {
    out += '/';
    out += part;
  }
  return out.empty() ? std::string("/") : out;
}

std::string relative_path(std::string_view from, std::string_view to) {
  // Kept as named locals because the views in `a` and `b` point into them.
  const std::string from_abs = absolute_path(from);
  const std::string to_abs = absolute_path(to);
  const auto a = components(from_abs);
  const auto b = components(to_abs);
  std::size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  std::string out;
  auto append = [&out](std::string_view part) {
    if (!out.empty()) out += '/';
    out += part;
  };
  // "/a/b" to "/a/c/d" shares one part, giving "../c/d"; equal paths give "".
  for (std::size_t i = common; i < a.size(); ++i) append("..");
  for (std::size_t i = common; i < b.size(); ++i) append(b[i]);
  return out;
}

std::string dirname(std::string_view path) {
  std::string_view rest = path;
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  const std::size_t slash = rest.rfind('/');
  if (slash == std::string_view::npos) {
    // "/" and "//" end here as "/", but "", "a" and "a/" as ".".
    return (!path.empty() && path.front() == '/') ? "/" : ".";
  }
  if (slash == 0) return "/";
  return std::string(rest.substr(0, slash));
}

}  // namespace vl
