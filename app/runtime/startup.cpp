#include "app/runtime/startup.h"

namespace vl::app {

int run_app(int, char**) { return 0; }

}  // namespace vl::app
