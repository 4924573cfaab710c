/*
 * Keeps one UiContext per thread, so a thread that never called set_ui_context gets none, and
 * aborts the program on conflicting borrows.
 */
#include "app/base/state.h"

#include <cstdio>
#include <cstdlib>

namespace vl::app {

namespace {
thread_local std::optional<UiContext> t_ui_context;
}  // namespace

void borrow_conflict(const char* what) {
  std::fprintf(stderr, "vorlane: state record %s\n", what);
  std::abort();
}

std::optional<UiContext> ui_context() { return t_ui_context; }

void set_ui_context(std::optional<UiContext> context) { t_ui_context = std::move(context); }

}  // namespace vl::app
