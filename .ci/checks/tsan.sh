#!/usr/bin/env bash
# ThreadSanitizer: contexts screened on several threads at once.
set -euo pipefail
cd "$(dirname "$0")/../.."
CC=clang CXX=clang++ cmake -S . -B build-ci-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTINTKERN_TSAN=ON -DTINTKERN_WERROR=ON -DTINTKERN_TOOLS=OFF > /dev/null
cmake --build build-ci-tsan -j "$(nproc)" --target tintkern_thread_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-ci-tsan/tests/tintkern_thread_tests
echo "ThreadSanitizer: no report"
