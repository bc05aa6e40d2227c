#!/bin/sh
# Installs Debian's CPU build of PyTorch, used only by torch_whisper_bench.py to compare the
# runtime's stage timings against PyTorch on the same weights. Not part of the test bootstrap.
set -eu
apt-get install -y python3-torch
