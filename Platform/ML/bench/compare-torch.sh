#!/bin/sh
# Times the runtime's encoder and decoder stages and PyTorch's on the same checkpoints, taking
# turns per thread count so that load from other work on the machine affects both alike.
# usage: compare-torch.sh BENCH_BINARY [CHECKPOINT_DIR] [ROUNDS]
# The thread counts are 1, 2 and 4. Both sides report wall time and the CPU time of the whole
# process; on a machine shared with other work compare the CPU times, and at one thread above all.
# The runtime's context line names the OpenBLAS kernel set that ran (OPENBLAS_CORETYPE in the
# environment overrides OpenBLAS's own choice for both sides alike).
# PyTorch runs twice: with glibc's default allocator settings, then with large score matrices
# kept off mmap, since torch allocates every intermediate afresh and on some machines (virtual
# ones especially) the page faults of fresh mappings cost more than the arithmetic.
set -eu
bench=$1
export TEMBRA_BENCH_CHECKPOINT_DIR=${2:-/tmp/tembra-bench-checkpoints}
rounds=${3:-2}
here=$(dirname "$0")
mkdir -p "$TEMBRA_BENCH_CHECKPOINT_DIR"
# Writes the checkpoints once; later runs reuse them.
"$bench" --benchmark_filter='BM_MelSpectrogram' >/dev/null

round=1
while [ "$round" -le "$rounds" ]; do
    for threads in 1 2 4; do
        torchThreads=$threads
        echo "== round $round, $torchThreads thread(s), load average $(cut -d' ' -f1-3 /proc/loadavg)"
        "$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
            --benchmark_filter="BM_(AudioEncoderWindow|TextDecoderToken)/[01]/$threads/[01]/"
        echo "-- PyTorch, default allocator"
        /usr/bin/python3 "$here/torch_whisper_bench.py" --threads "$torchThreads" \
            "$TEMBRA_BENCH_CHECKPOINT_DIR/tiny" "$TEMBRA_BENCH_CHECKPOINT_DIR/base"
        echo "-- PyTorch, allocator kept off mmap"
        MALLOC_MMAP_THRESHOLD_=33554432 MALLOC_TRIM_THRESHOLD_=17179869184 \
            MALLOC_TOP_PAD_=536870912 \
            /usr/bin/python3 "$here/torch_whisper_bench.py" --threads "$torchThreads" \
            "$TEMBRA_BENCH_CHECKPOINT_DIR/tiny" "$TEMBRA_BENCH_CHECKPOINT_DIR/base"
    done
    round=$((round + 1))
done
