#!/usr/bin/python3
"""Reference forward pass of a Whisper checkpoint in the public layout, in float64 numpy.

Computes the log-mel features of a 30-second window, the encoder output, and the decoder's logits
and alignment-head cross-attention at every position of a token sequence, recomputing the whole
sequence without any cache. Used by the runtime's tests to check the compiled stages.

usage: whisper_reference.py CHECKPOINT AUDIO.f32 TOKENS(comma separated) OUTPUT_FOLDER
Writes mel.f32 [mels, frames], encoder.f32 [width, positions], logits.f32 [tokens, vocab] and
alignment.f32 [tokens, positions] as raw little-endian float32.
"""
import json
import math
import os
import struct
import sys

import numpy as np

SAMPLE_RATE = 16000
N_FFT = 400
HOP = 160


def read_safetensors(path):
    with open(path, "rb") as f:
        data = f.read()
    (length,) = struct.unpack("<Q", data[:8])
    header = json.loads(data[8 : 8 + length])
    base = 8 + length
    tensors = {}
    for name, info in header.items():
        if name == "__metadata__":
            continue
        begin, end = info["data_offsets"]
        dtype = {"F32": np.float32, "F16": np.float16}[info["dtype"]]
        raw = np.frombuffer(data[base + begin : base + end], dtype=dtype)
        tensors[name] = raw.astype(np.float64).reshape(info["shape"])
    return tensors


def hz_to_mel(f):
    f = np.asarray(f, dtype=np.float64)
    mels = f / (200.0 / 3)
    logstep = np.log(6.4) / 27.0
    return np.where(f >= 1000.0, 15.0 + np.log(np.maximum(f, 1e-10) / 1000.0) / logstep, mels)


def mel_to_hz(m):
    m = np.asarray(m, dtype=np.float64)
    logstep = np.log(6.4) / 27.0
    return np.where(m >= 15.0, 1000.0 * np.exp(logstep * (m - 15.0)), m * 200.0 / 3)


def mel_filters(n_mels):
    fftfreqs = np.linspace(0, SAMPLE_RATE / 2, 1 + N_FFT // 2)
    mel_f = mel_to_hz(np.linspace(hz_to_mel(0.0), hz_to_mel(SAMPLE_RATE / 2), n_mels + 2))
    fdiff = np.diff(mel_f)
    ramps = mel_f[:, None] - fftfreqs[None, :]
    weights = np.zeros((n_mels, len(fftfreqs)))
    for i in range(n_mels):
        lower = -ramps[i] / fdiff[i]
        upper = ramps[i + 2] / fdiff[i + 1]
        weights[i] = np.maximum(0, np.minimum(lower, upper))
    enorm = 2.0 / (mel_f[2 : n_mels + 2] - mel_f[:n_mels])
    return weights * enorm[:, None]


def log_mel(audio, n_mels):
    padded = np.pad(audio.astype(np.float64), N_FFT // 2, mode="reflect")
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(N_FFT) / N_FFT)
    frames = 1 + (len(padded) - N_FFT) // HOP
    index = np.arange(N_FFT)[None, :] + HOP * np.arange(frames)[:, None]
    spectrum = np.fft.rfft(padded[index] * window, axis=1)
    power = np.abs(spectrum[:-1]) ** 2
    mel = mel_filters(n_mels) @ power.T
    log_spec = np.log10(np.maximum(mel, 1e-10))
    log_spec = np.maximum(log_spec, log_spec.max() - 8.0)
    return (log_spec + 4.0) / 4.0


erf = np.vectorize(math.erf)


def gelu(x):
    return 0.5 * x * (1.0 + erf(x / math.sqrt(2.0)))


def layer_norm(x, w, prefix):
    mean = x.mean(-1, keepdims=True)
    var = ((x - mean) ** 2).mean(-1, keepdims=True)
    return (x - mean) / np.sqrt(var + 1e-5) * w[prefix + ".weight"] + w[prefix + ".bias"]


def linear(x, w, prefix, bias=True):
    y = x @ w[prefix + ".weight"].T
    return y + w[prefix + ".bias"] if bias else y


def conv1d(x, weight, bias, stride):
    # x [channels, time], weight [out, channels, 3], padding 1
    padded = np.pad(x, ((0, 0), (1, 1)))
    steps = (x.shape[1] + 2 - 3) // stride + 1
    cols = np.stack([padded[:, k : k + stride * steps : stride] for k in range(3)], axis=-1)
    return np.einsum("ctk,ock->ot", cols, weight) + bias[:, None]


def softmax(x):
    x = x - x.max(-1, keepdims=True)
    e = np.exp(x)
    return e / e.sum(-1, keepdims=True)


def attention(x, source, w, prefix, heads, mask=None):
    width = x.shape[-1]
    head = width // heads
    q = linear(x, w, prefix + ".q_proj") * head**-0.5
    k = linear(source, w, prefix + ".k_proj", bias=False)
    v = linear(source, w, prefix + ".v_proj")
    q = q.reshape(len(x), heads, head).transpose(1, 0, 2)
    k = k.reshape(len(source), heads, head).transpose(1, 0, 2)
    v = v.reshape(len(source), heads, head).transpose(1, 0, 2)
    scores = q @ k.transpose(0, 2, 1)
    if mask is not None:
        scores = scores + mask
    weights = softmax(scores)
    out = (weights @ v).transpose(1, 0, 2).reshape(len(x), width)
    return linear(out, w, prefix + ".out_proj"), weights


def encode(mel, w, config):
    x = gelu(conv1d(mel, w["model.encoder.conv1.weight"], w["model.encoder.conv1.bias"], 1))
    x = gelu(conv1d(x, w["model.encoder.conv2.weight"], w["model.encoder.conv2.bias"], 2))
    x = x.T + w["model.encoder.embed_positions.weight"]
    for l in range(config["encoder_layers"]):
        p = f"model.encoder.layers.{l}."
        h = layer_norm(x, w, p + "self_attn_layer_norm")
        x = x + attention(h, h, w, p + "self_attn", config["encoder_attention_heads"])[0]
        h = layer_norm(x, w, p + "final_layer_norm")
        x = x + linear(gelu(linear(h, w, p + "fc1")), w, p + "fc2")
    return layer_norm(x, w, "model.encoder.layer_norm")


def decode(tokens, encoded, w, config, alignment_heads):
    n = len(tokens)
    x = w["model.decoder.embed_tokens.weight"][tokens] + w["model.decoder.embed_positions.weight"][:n]
    causal = np.triu(np.full((n, n), -np.inf), 1)
    alignment = np.zeros((n, encoded.shape[0]))
    for l in range(config["decoder_layers"]):
        p = f"model.decoder.layers.{l}."
        heads = config["decoder_attention_heads"]
        h = layer_norm(x, w, p + "self_attn_layer_norm")
        x = x + attention(h, h, w, p + "self_attn", heads, causal)[0]
        h = layer_norm(x, w, p + "encoder_attn_layer_norm")
        out, weights = attention(h, encoded, w, p + "encoder_attn", heads)
        x = x + out
        for layer, head in alignment_heads:
            if layer == l:
                alignment += weights[head]
        h = layer_norm(x, w, p + "final_layer_norm")
        x = x + linear(gelu(linear(h, w, p + "fc1")), w, p + "fc2")
    x = layer_norm(x, w, "model.decoder.layer_norm")
    logits = x @ w["model.decoder.embed_tokens.weight"].T
    return logits, alignment / max(len(alignment_heads), 1)


def main():
    checkpoint, audio_path, tokens, output = sys.argv[1:5]
    with open(os.path.join(checkpoint, "config.json")) as f:
        config = json.load(f)
    with open(os.path.join(checkpoint, "generation_config.json")) as f:
        alignment_heads = json.load(f).get("alignment_heads") or []
    w = read_safetensors(os.path.join(checkpoint, "model.safetensors"))
    audio = np.fromfile(audio_path, dtype="<f4")
    mel = log_mel(audio, config["num_mel_bins"])
    encoded = encode(mel, w, config)
    logits, alignment = decode([int(t) for t in tokens.split(",")], encoded, w, config, alignment_heads)
    os.makedirs(output, exist_ok=True)
    mel.astype("<f4").tofile(os.path.join(output, "mel.f32"))
    encoded.T.astype("<f4").tofile(os.path.join(output, "encoder.f32"))
    logits.astype("<f4").tofile(os.path.join(output, "logits.f32"))
    alignment.astype("<f4").tofile(os.path.join(output, "alignment.f32"))


if __name__ == "__main__":
    main()
