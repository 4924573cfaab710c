// Telling the QML engine's warnings and errors apart in a program's output.
#pragma once

#include <string_view>

namespace vl::test {

// A line that the QML engine writes about a QML file: "<url>.qml:<line>[:<column>]: <message>".
inline bool is_qml_warning(std::string_view line) { return line.find(".qml:") != std::string_view::npos; }

}  // namespace vl::test
