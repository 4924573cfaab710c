# Sourced by the benchmark scripts that run the installed application: makes a work folder
# inside the build folder ($build, set by the caller) named after $1, and on exit stops the
# processes that the caller's function `bench_pids` names at that moment, then removes the
# folder.
work=$(mktemp -d -p "$build" "$1.XXXXXX")
cleanup() {
  for p in $(bench_pids); do
    if kill -0 "$p" 2>/dev/null; then
      kill -TERM "$p" 2>/dev/null || true
      wait "$p" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
