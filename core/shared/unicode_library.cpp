#include "core/shared/unicode_library.h"

#include <dlfcn.h>
#include <unicode/uidna.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "core/shared/library_symbols.h"

// The library's functions carry its major version in their names ("u_strToLower_72"); its
// headers define each plain name as the versioned one, so the text of the expanded name is the
// symbol to look up.
#define VL_TEXT_OF2(x) #x
#define VL_TEXT_OF(x) VL_TEXT_OF2(x)
#define VL_UNICODE_SYMBOL(name) VL_TEXT_OF(name)

namespace vl {
namespace {

struct UnicodeApi {
  decltype(&u_strFromUTF8WithSub) from_utf8 = nullptr;
  decltype(&u_strToUTF8) to_utf8 = nullptr;
  decltype(&u_strToLower) to_lower = nullptr;
  decltype(&uidna_openUTS46) open_uts46 = nullptr;
  decltype(&uidna_nameToASCII_UTF8) name_to_ascii = nullptr;
  UIDNA* uts46 = nullptr;  // opened once, kept for the life of the process
};

const UnicodeApi* load_api() {
  // The library stays loaded for the life of the process: its functions are kept.
  void* lib = dlopen("libicuuc.so." VL_TEXT_OF(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return nullptr;
  auto* api = new UnicodeApi;
  const bool ok = resolve_symbol(lib, VL_UNICODE_SYMBOL(u_strFromUTF8WithSub), api->from_utf8) &&
                  resolve_symbol(lib, VL_UNICODE_SYMBOL(u_strToUTF8), api->to_utf8) &&
                  resolve_symbol(lib, VL_UNICODE_SYMBOL(u_strToLower), api->to_lower) &&
                  resolve_symbol(lib, VL_UNICODE_SYMBOL(uidna_openUTS46), api->open_uts46) &&
                  resolve_symbol(lib, VL_UNICODE_SYMBOL(uidna_nameToASCII_UTF8), api->name_to_ascii);
  if (!ok) {
    delete api;
    return nullptr;
  }
  UErrorCode err = U_ZERO_ERROR;
  UIDNA* idna = api->open_uts46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                    UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                &err);
  api->uts46 = U_SUCCESS(err) ? idna : nullptr;
  return api;
}

const UnicodeApi* api() {
  static const UnicodeApi* const loaded = load_api();
  return loaded;
}

// Calls `fill(buffer, capacity, err)` with a buffer that grows once to the size the first
// call asked for; the result is cut to the length it gave.
template <typename T, typename Fill>
std::optional<std::vector<T>> with_buffer(std::size_t guess, Fill fill) {
  std::vector<T> out(guess + 1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    const std::int32_t len = fill(out.data(), static_cast<std::int32_t>(out.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR && attempt == 0 && len >= 0) {
      out.assign(static_cast<std::size_t>(len) + 1, T{});
      continue;
    }
    if (U_FAILURE(err) || len < 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(len));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unicode_lower_root(std::string_view text) {
  const UnicodeApi* lib = api();
  if (lib == nullptr || text.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
  auto wide = with_buffer<UChar>(text.size(), [&](UChar* out, std::int32_t cap, UErrorCode* err) {
    std::int32_t len = 0;
    lib->from_utf8(out, cap, &len, text.data(), static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, err);
    return len;
  });
  if (!wide) return std::nullopt;
  // The root locale is "": a Turkish user locale would otherwise lower "I" to a dotless i.
  auto lower = with_buffer<UChar>(wide->size(), [&](UChar* out, std::int32_t cap, UErrorCode* err) {
    return lib->to_lower(out, cap, wide->data(), static_cast<std::int32_t>(wide->size()), "", err);
  });
  if (!lower) return std::nullopt;
  auto utf8 = with_buffer<char>(lower->size() * 3, [&](char* out, std::int32_t cap, UErrorCode* err) {
    std::int32_t len = 0;
    lib->to_utf8(out, cap, &len, lower->data(), static_cast<std::int32_t>(lower->size()), err);
    return len;
  });
  if (!utf8) return std::nullopt;
  return std::string(utf8->begin(), utf8->end());
}

std::optional<std::string> unicode_domain_to_ascii(std::string_view domain) {
  const UnicodeApi* lib = api();
  if (lib == nullptr || lib->uts46 == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
    return std::nullopt;
  }
  constexpr std::uint32_t kTolerated = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                       UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                       UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  std::uint32_t errors = 0;
  auto out = with_buffer<char>(domain.size() * 2 + 16, [&](char* buffer, std::int32_t cap, UErrorCode* err) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t len = lib->name_to_ascii(lib->uts46, domain.data(), static_cast<std::int32_t>(domain.size()),
                                                buffer, cap, &info, err);
    errors = info.errors;
    return len;
  });
  if (!out || (errors & ~kTolerated) != 0) return std::nullopt;
  return std::string(out->begin(), out->end());
}

}  // namespace vl
