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

# wine with the address space laid out the same each time. Under layout
# randomisation wine now and then cannot map its shared user data at the
# fixed address Windows programs expect ("failed to map the shared user
# data", hidden by WINEDEBUG=-all): the process ends with exit 1 before
# the program starts, 3 times in 13,752 starts on this project's machine,
# none in 13,488 with setarch -R (util-linux, on every Debian).
run_wine() { setarch -R wine "$@"; }

# Makes the wine prefix $WINEPREFIX (which must not exist yet) and starts
# its server first, persistent and holding none of the caller's streams.
# A server that wine starts on demand ends a few seconds after its last
# process, and `wineserver -p` changes nothing once one runs. The next
# program, a test under ctest say, then starts a server that keeps that
# program's output pipe open: ctest waits on a test that has finished, and
# at the time limit it kills the server with the test. Every program the
# server was serving then stops for good in the middle of its run.
start_wine_prefix() {
  # The server needs the prefix's directory; wineboot fills it.
  mkdir -p "$WINEPREFIX"
  start_wine_server --init
}

# Starts the persistent server of $WINEPREFIX, then wine's system processes
# (services, devices), all holding none of the caller's streams: started on
# demand by a program, they would keep that program's output pipe open.
# Arguments go to wineboot.
start_wine_server() {
  wineserver -p </dev/null >/dev/null 2>&1 || {
    echo "could not start a persistent wine server for $WINEPREFIX" >&2
    return 1
  }
  run_wine wineboot "$@" </dev/null >/dev/null 2>&1
}

# The pids of wine's processes of $WINEPREFIX, its server included, read
# from /proc itself: a minimal system has no pgrep. They are told by their
# executable, since the commands of this scan carry the variable too.
wine_prefix_pids() {
  local d exe
  for d in /proc/[0-9]*; do
    exe=$(readlink "$d/exe" 2>/dev/null) || continue
    case $exe in */lib/wine/* | */bin/wine*) ;; *) continue ;; esac
    if { tr '\0' '\n' <"$d/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      echo "${d#/proc/}"
    fi
  done
}

# Ends every wine process of $WINEPREFIX that is left: the system
# processes of a server that ended under them stay behind, and no
# `wineserver -k` reaches them.
kill_wine_prefix_processes() {
  local pid
  for pid in $(wine_prefix_pids); do kill -9 "$pid" 2>/dev/null || true; done
}

# The pid of the server of $WINEPREFIX, or nothing when none runs.
wine_server_pid() {
  local pid comm
  for pid in $(wine_prefix_pids); do
    comm=$(cat "/proc/$pid/comm" 2>/dev/null) || continue
    case $comm in wineserver | wineserver64)
      echo "$pid"
      return
      ;;
    esac
  done
}
