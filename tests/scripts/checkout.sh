# Sourced by the tests of this folder. make_checkout DIR SCRIPTS makes in DIR a checkout of its own
# with scripts/common.sh, format, run and test from SCRIPTS, and a project that builds in a moment:
# its morza-host makes the file that `--demo-output FILE` names, and its one test runs it; given
# `--on-term READY FILE`, it waits for a SIGTERM, as below. Its one source, platform/host.c, is not
# formatted.
make_checkout() {
  mkdir -p "$1"/{scripts,morza,platform,tests,bench}
  cp "$2"/{common.sh,format,run,test} "$1/scripts/"
  cat >"$1/CMakePresets.json" <<'END'
{
  "version": 6,
  "configurePresets": [
    { "name": "release", "generator": "Ninja", "binaryDir": "${sourceDir}/build/${presetName}" }
  ]
}
END
  cat >"$1/CMakeLists.txt" <<'END'
cmake_minimum_required(VERSION 3.25)
project(checkout LANGUAGES C)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
add_executable(morza-host platform/host.c)
enable_testing()
add_test(NAME host COMMAND morza-host --demo-output ${PROJECT_BINARY_DIR}/test.y4m)
END
  cat >"$1/platform/host.c" <<'END'
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static int make(const char* path) {
  FILE* made = fopen(path, "w");
  return made == NULL || fclose(made) != 0;
}

// --demo-output FILE makes FILE. --on-term READY FILE makes READY, waits up to 20 s for a SIGTERM,
// then makes FILE and ends with 143, the status of a program that the signal stops.
int  main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--demo-output") == 0) return make(argv[2]);
  if (argc != 4 || strcmp(argv[1], "--on-term") != 0) return 1;
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, NULL);
  const struct timespec limit = {20, 0};
  if (make(argv[2]) || sigtimedwait(&term, NULL, &limit) != SIGTERM) return 1;
  return make(argv[3]) ? 1 : 143;
}
END
}
