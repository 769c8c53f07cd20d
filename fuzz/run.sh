#!/usr/bin/env bash
# Runs the pipeline fuzz target for a while from the committed seed corpus, with a fixed seed.
#   usage: fuzz/run.sh FUZZ_BINARY SECONDS [more libFuzzer options]
# New inputs go to a working corpus next to the binary; the seeds stay untouched.
set -euo pipefail
bin=$1; secs=$2; shift 2
src=$(cd "$(dirname "$0")" && pwd)
work=$(dirname "$bin")/corpus
mkdir -p "$work"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
exec "$bin" -max_total_time="$secs" -seed=1 -rss_limit_mb=4096 -timeout=60 -max_len=256 \
  -artifact_prefix="$(dirname "$bin")/" "$@" "$work" "$src/corpus"
