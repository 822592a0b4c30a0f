# Shell functions shared by the scripts; sourced, not run.

# ccache in front of the compilers when the machine has it (a rebuild after a
# small change then costs seconds); the build is the same without it.
compiler_launcher=()
if command -v ccache >/dev/null 2>&1; then
  compiler_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# Builds a configured preset (further arguments go to cmake --build). Ninja
# prints one line per file when it does not write to a terminal: then its
# output goes to build/<preset>/build.log and only a failed build shows it.
build_preset() {
  local preset=$1
  shift
  if [ -t 1 ]; then
    cmake --build --preset "$preset" "$@"
    return
  fi
  mkdir -p "build/$preset"
  if ! cmake --build --preset "$preset" "$@" >"build/$preset/build.log" 2>&1; then
    cat "build/$preset/build.log" >&2
    echo "building the $preset preset failed (log: build/$preset/build.log)" >&2
    return 1
  fi
}
