// The application's own legal documents: its terms of use and privacy notice in Korean,
// English and French, each a complete HTML document in its language, supplied with the
// program. Any thread.
#pragma once

#include <span>
#include <string_view>

namespace vl::app {

struct LegalDocument {
  std::string_view name;  // "terms.en.html", "privacy.ko.html", ...
  std::string_view html;
};

// The six documents: terms and privacy, each in "ko", "en" and "fr".
std::span<const LegalDocument> legal_documents();

}  // namespace vl::app
