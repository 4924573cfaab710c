// Entry points of a library opened at run time (dlopen), so that a machine without it still
// runs and the facility reports itself unavailable.
#pragma once

#include <dlfcn.h>

namespace vl {

// Looks `name` up in the library `handle` into `fn`; false when the library lacks it.
template <typename F>
bool resolve_symbol(void* handle, const char* name, F& fn) {
  fn = reinterpret_cast<F>(::dlsym(handle, name));
  return fn != nullptr;
}

}  // namespace vl
