#!/usr/bin/python3
"""Times the standard Whisper forward pass in PyTorch on CPU, for comparison with the runtime.

Loads checkpoints in the public layout (as PlatformMLBench keeps them under
TEMBRA_BENCH_CHECKPOINT_DIR) and measures, in fp32 under torch.inference_mode:
- the encoder on one 30-second window (log-mel input [1, mels, 3000]);
- one decoder step: a token at position 32 after a cached prefix, with the cross-attention keys
  and values of the window computed once beforehand, logits over the whole vocabulary.
Each figure is the median of several runs after warm-up.

usage: torch_whisper_bench.py [--threads 1,4,8] [--encoder-runs N] [--decoder-runs N]
                              CHECKPOINT [CHECKPOINT ...]
"""
import argparse
import ctypes
import json
import os
import statistics
import sys
import time

import numpy as np
import torch
import torch.nn.functional as F

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "reference"))
from whisper_reference import read_safetensors  # noqa: E402

FRAMES = 3000
POSITION = 32


def set_threads(n):
    """Debian's torch runs its matrix products in the system OpenBLAS, whose thread pool
    torch.set_num_threads leaves alone; both are set so that `n` bounds the whole pass."""
    torch.set_num_threads(n)
    try:
        ctypes.CDLL("libopenblas.so.0").openblas_set_num_threads(n)
    except (OSError, AttributeError):
        pass


def load(checkpoint):
    with open(os.path.join(checkpoint, "config.json")) as f:
        config = json.load(f)
    weights = read_safetensors(os.path.join(checkpoint, "model.safetensors"))
    return config, {
        name: torch.from_numpy(np.ascontiguousarray(value, dtype=np.float32))
        for name, value in weights.items()
    }


def attend(q, k, v, mask=None):
    # q [1, heads, n, head], k/v [1, heads, s, head]; the query is already scaled.
    scores = q @ k.transpose(-1, -2)
    if mask is not None:
        scores = scores + mask
    return F.softmax(scores, dim=-1) @ v


def split(x, heads):
    return x.view(x.shape[0], x.shape[1], heads, -1).transpose(1, 2)


def merge(x):
    return x.transpose(1, 2).reshape(x.shape[0], x.shape[2], -1)


def layer_norm(x, w, prefix):
    return F.layer_norm(x, (x.shape[-1],), w[prefix + ".weight"], w[prefix + ".bias"], 1e-5)


def linear(x, w, prefix, bias=True):
    return F.linear(x, w[prefix + ".weight"], w[prefix + ".bias"] if bias else None)


def self_attention(x, w, prefix, heads):
    scale = (x.shape[-1] // heads) ** -0.5
    q = split(linear(x, w, prefix + ".q_proj") * scale, heads)
    k = split(linear(x, w, prefix + ".k_proj", bias=False), heads)
    v = split(linear(x, w, prefix + ".v_proj"), heads)
    return linear(merge(attend(q, k, v)), w, prefix + ".out_proj")


def mlp(x, w, prefix):
    return linear(F.gelu(linear(x, w, prefix + "fc1")), w, prefix + "fc2")


def encode(mel, w, config):
    e = "model.encoder."
    x = F.gelu(F.conv1d(mel, w[e + "conv1.weight"], w[e + "conv1.bias"], padding=1))
    x = F.gelu(F.conv1d(x, w[e + "conv2.weight"], w[e + "conv2.bias"], stride=2, padding=1))
    x = x.transpose(1, 2) + w["model.encoder.embed_positions.weight"]
    heads = config["encoder_attention_heads"]
    for l in range(config["encoder_layers"]):
        p = f"model.encoder.layers.{l}."
        h = layer_norm(x, w, p + "self_attn_layer_norm")
        x = x + self_attention(h, w, p + "self_attn", heads)
        x = x + mlp(layer_norm(x, w, p + "final_layer_norm"), w, p)
    return layer_norm(x, w, "model.encoder.layer_norm")


def cross_cache(encoded, w, config):
    """Cross-attention keys and values per decoder layer, made once per window."""
    heads = config["decoder_attention_heads"]
    cache = []
    for l in range(config["decoder_layers"]):
        p = f"model.decoder.layers.{l}.encoder_attn"
        keys = split(linear(encoded, w, p + ".k_proj", bias=False), heads)
        cache.append((keys, split(linear(encoded, w, p + ".v_proj"), heads)))
    return cache


def decode_step(token, position, self_cache, cross, w, config):
    """One token against the self-attention cache (filled up to `position`, written in place)."""
    heads = config["decoder_attention_heads"]
    d = "model.decoder."
    x = w[d + "embed_tokens.weight"][token] + w[d + "embed_positions.weight"][position]
    x = x.view(1, 1, -1)
    scale = (x.shape[-1] // heads) ** -0.5
    for l in range(config["decoder_layers"]):
        p = f"model.decoder.layers.{l}."
        keys, values = self_cache[l]
        h = layer_norm(x, w, p + "self_attn_layer_norm")
        q = split(linear(h, w, p + "self_attn.q_proj") * scale, heads)
        key = linear(h, w, p + "self_attn.k_proj", bias=False)
        keys[:, :, position : position + 1] = split(key, heads)
        values[:, :, position : position + 1] = split(linear(h, w, p + "self_attn.v_proj"), heads)
        open_ = position + 1
        attended = attend(q, keys[:, :, :open_], values[:, :, :open_])
        x = x + linear(merge(attended), w, p + "self_attn.out_proj")
        h = layer_norm(x, w, p + "encoder_attn_layer_norm")
        q = split(linear(h, w, p + "encoder_attn.q_proj") * scale, heads)
        x = x + linear(merge(attend(q, *cross[l])), w, p + "encoder_attn.out_proj")
        x = x + mlp(layer_norm(x, w, p + "final_layer_norm"), w, p)
    x = layer_norm(x, w, "model.decoder.layer_norm")
    return F.linear(x, w["model.decoder.embed_tokens.weight"])


def median_ms(run, warmup, runs):
    """Median wall time and median CPU time of the whole process (every thread), in ms: on a
    machine shared with other work the CPU time is the steadier figure."""
    for _ in range(warmup):
        run()
    times = []
    cpu_times = []
    for _ in range(runs):
        start = time.perf_counter()
        cpu_start = time.process_time()
        run()
        cpu_times.append(time.process_time() - cpu_start)
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1000.0, statistics.median(cpu_times) * 1000.0


def bench(checkpoint, threads, encoder_runs, decoder_runs):
    config, w = load(checkpoint)
    mels = config["num_mel_bins"]
    mel = (torch.arange(mels * FRAMES, dtype=torch.float32) % 97 / 97.0 - 0.5).view(1, mels, FRAMES)
    width = config["d_model"]
    heads = config["decoder_attention_heads"]
    generator = torch.Generator().manual_seed(1)
    shape = (1, heads, config["max_target_positions"], width // heads)
    self_cache = [
        (torch.randn(shape, generator=generator), torch.randn(shape, generator=generator))
        for _ in range(config["decoder_layers"])
    ]
    token = 50364 % config["vocab_size"]
    model = os.path.basename(os.path.normpath(checkpoint))
    rows = []
    with torch.inference_mode():
        encoded = encode(mel, w, config)
        cross = cross_cache(encoded, w, config)
        for n in threads:
            set_threads(n)
            encoder = median_ms(lambda: encode(mel, w, config), 2, encoder_runs)
            step = lambda: decode_step(token, POSITION, self_cache, cross, w, config)  # noqa: E731
            decoder = median_ms(step, 5, decoder_runs)
            rows.append((model, n, encoder, decoder))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("checkpoints", nargs="+")
    parser.add_argument("--threads", default="1", help="comma-separated thread counts")
    parser.add_argument("--encoder-runs", type=int, default=5)
    parser.add_argument("--decoder-runs", type=int, default=50)
    args = parser.parse_args()
    threads = [int(n) for n in args.threads.split(",")]
    load = " ".join(f"{v:.2f}" for v in os.getloadavg())
    print(f"torch {torch.__version__}, load average {load}")
    print(
        f"{'model':<8} {'threads':>7} {'encoder ms/window':>18} {'(cpu)':>9}"
        f" {'decoder ms/token':>17} {'(cpu)':>9}"
    )
    for checkpoint in args.checkpoints:
        rows = bench(checkpoint, threads, args.encoder_runs, args.decoder_runs)
        for model, n, encoder, decoder in rows:
            print(
                f"{model:<8} {n:>7} {encoder[0]:>18.1f} {encoder[1]:>9.1f}"
                f" {decoder[0]:>17.3f} {decoder[1]:>9.3f}",
                flush=True,
            )


if __name__ == "__main__":
    main()
