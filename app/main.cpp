// The vorlane executable: everything happens in run_app.
#include "app/runtime/startup.h"

int main(int argc, char** argv) { return vl::app::run_app(argc, argv); }
