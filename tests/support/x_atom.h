// An X11 atom by name, for tests that speak to an X server through libxcb themselves (link
// PkgConfig::XCB); 0 when the server does not answer.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace vl::test {

inline xcb_atom_t intern_x_atom(xcb_connection_t* c, std::string_view name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()),
                                  nullptr);
  const xcb_atom_t atom = r ? r->atom : 0;
  std::free(r);
  return atom;
}

}  // namespace vl::test
