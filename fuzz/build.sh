#!/usr/bin/env bash
# Builds the pipeline's libFuzzer target with clang (libFuzzer + AddressSanitizer + UBSan),
# whatever compiler the main build uses.   usage: fuzz/build.sh OUTPUT_BINARY
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$1
cxx=${STREVO_FUZZ_CXX:-clang++}
obj=$(mktemp -d)
trap 'rm -rf "$obj"' EXIT
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer -I"$src/core" -I"$src/core/include" -DSTREVO_X86_KERNELS=1)
p=$src/core/pipeline
declare -A isa=([kernels_sse2]="-msse2" [kernels_avx2]="-mavx2"
                [kernels_avx512]="-mavx512f -mavx512bw -mavx512vl -mavx2")
objs=()
for f in kernels_scalar kernels_dispatch color_converter stereo_compositor stereo_compositor_shown stereo_compositor_display area_scale \
         surface_copy letterbox layout_detect disparity overlay_blend sphere_remap \
         kernels_sse2 kernels_avx2 kernels_avx512; do
  # shellcheck disable=SC2086
  "$cxx" "${flags[@]}" ${isa[$f]:-} -c "$p/$f.cpp" -o "$obj/$f.o" &
  objs+=("$obj/$f.o")
  # two compilers at a time: the machine is shared
  (( ${#objs[@]} % 2 == 0 )) && wait
done
"$cxx" "${flags[@]}" -c "$src/core/api/exports_surface.cpp" -o "$obj/exports_surface.o" &
objs+=("$obj/exports_surface.o")
"$cxx" "${flags[@]}" -c "$src/core/base/pixel_rect.cpp" -o "$obj/pixel_rect.o" &
objs+=("$obj/pixel_rect.o")
"$cxx" "${flags[@]}" -c "$src/fuzz/pipeline_fuzz.cpp" -o "$obj/pipeline_fuzz.o"
wait
"$cxx" "${flags[@]}" "${objs[@]}" "$obj/pipeline_fuzz.o" -lyuv -o "$out"
