// The vorlane executable: everything happens in run_app.
#include "app/base/jobs.h"
#include "app/runtime/startup.h"

int main(int argc, char** argv) {
  const int status = vl::app::run_app(argc, argv);
  // A thread that did not stop may still use the statics that a normal exit destroys.
  if (vl::app::threads_left_running()) vl::app::end_process(status);
  return status;
}
