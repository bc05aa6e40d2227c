#!/usr/bin/python3
"""Reference forward passes of the speaker-diarization checkpoints in their public layouts, in
float64 numpy, written from the standard architectures and independent of the runtime's packing
(batch norm unfolded, sinc filters rebuilt, LSTM biases separate, spectra from numpy's FFT).

usage:
  diarizer_reference.py fbank CHECKPOINT AUDIO.f32 OUT.f32
  diarizer_reference.py embedding CHECKPOINT AUDIO.f32 WEIGHTS.f32 OUT.f32
  diarizer_reference.py segmentation CHECKPOINT AUDIO.f32 OUT.f32
  diarizer_reference.py plda CHECKPOINT EMBEDDINGS.f32 OUT.f32
AUDIO holds rows of 160000 samples, WEIGHTS rows of 589 frame weights, EMBEDDINGS rows of 256
values, all raw little-endian float32; outputs are raw float32 in row-major order.
"""
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from whisper_reference import read_safetensors  # noqa: E402  (shared checkpoint reader)

SAMPLE_RATE = 16000
WINDOW = 160000


def load(folder):
    with open(os.path.join(folder, "config.json")) as f:
        config = json.load(f)
    return config, read_safetensors(os.path.join(folder, "model.safetensors"))


def read_rows(path, width):
    return np.fromfile(path, dtype="<f4").astype(np.float64).reshape(-1, width)


# ---- filter bank -------------------------------------------------------------------------


def kaldi_mel_banks(bins):
    mel = lambda f: 1127.0 * np.log(1.0 + f / 700.0)
    low, high = mel(20.0), mel(SAMPLE_RATE / 2)
    delta = (high - low) / (bins + 1)
    freqs = mel(np.arange(256) * SAMPLE_RATE / 512)
    banks = np.zeros((bins, 257))
    for b in range(bins):
        left, centre, right = low + b * delta, low + (b + 1) * delta, low + (b + 2) * delta
        up = (freqs - left) / (centre - left)
        down = (right - freqs) / (right - centre)
        banks[b, :256] = np.maximum(0.0, np.minimum(up, down))
    return banks


def fbank(samples, bins):
    waveform = samples * 32768.0
    frames = 1 + (len(waveform) - 400) // 160
    index = np.arange(400)[None, :] + 160 * np.arange(frames)[:, None]
    x = waveform[index]
    x = x - x.mean(axis=1, keepdims=True)
    previous = np.concatenate([x[:, :1], x[:, :-1]], axis=1)
    x = x - 0.97 * previous
    x = x * (0.54 - 0.46 * np.cos(2 * np.pi * np.arange(400) / 399))
    power = np.abs(np.fft.rfft(x, n=512, axis=1)) ** 2
    energies = power @ kaldi_mel_banks(bins).T
    features = np.log(np.maximum(energies, np.finfo(np.float32).eps))
    return features - features.mean(axis=0, keepdims=True)


# ---- ResNet embedding --------------------------------------------------------------------


def conv2d(x, weight, stride, padding):
    channels, height, width = x.shape
    out, _, k, _ = weight.shape
    padded = np.pad(x, ((0, 0), (padding, padding), (padding, padding)))
    oh = (height + 2 * padding - k) // stride + 1
    ow = (width + 2 * padding - k) // stride + 1
    windows = np.lib.stride_tricks.sliding_window_view(padded, (k, k), axis=(1, 2))
    windows = windows[:, : (oh - 1) * stride + 1 : stride, : (ow - 1) * stride + 1 : stride]
    return np.einsum("chwij,ocij->ohw", windows, weight, optimize=True)


def batch_norm(x, t, name):
    scale = t[name + ".weight"] / np.sqrt(t[name + ".running_var"] + 1e-5)
    return (x - t[name + ".running_mean"][:, None, None]) * scale[:, None, None] + t[
        name + ".bias"
    ][:, None, None]


def relu(x):
    return np.maximum(x, 0.0)


def resnet_embedding(features, weights, config, t):
    x = features.T[None]  # one channel of [bins x frames]
    x = relu(batch_norm(conv2d(x, t["front.conv1.weight"], 1, 1), t, "front.bn1"))
    for layer in range(1, 5):
        for i in range(config["num_blocks"][layer - 1]):
            name = "front.layer%d.%d" % (layer, i)
            stride = 2 if layer > 1 and i == 0 else 1
            out = relu(batch_norm(conv2d(x, t[name + ".conv1.weight"], stride, 1), t, name + ".bn1"))
            out = batch_norm(conv2d(out, t[name + ".conv2.weight"], 1, 1), t, name + ".bn2")
            if name + ".shortcut.0.weight" in t:
                shortcut = batch_norm(
                    conv2d(x, t[name + ".shortcut.0.weight"], stride, 0), t, name + ".shortcut.1"
                )
            else:
                shortcut = x
            x = relu(out + shortcut)
    channels, height, frames = x.shape
    sequence = x.reshape(channels * height, frames)
    w = weights[np.floor(np.arange(frames) * (len(weights) / frames)).astype(int)]
    v1 = w.sum() + 1e-8
    mean = (sequence * w).sum(axis=1) / v1
    v2 = (w * w).sum()
    var = ((sequence - mean[:, None]) ** 2 * w).sum(axis=1) / (v1 - v2 / v1 + 1e-8)
    stats = np.concatenate([mean, np.sqrt(var)])
    return t["seg_1.weight"] @ stats + t["seg_1.bias"]


# ---- segmentation ------------------------------------------------------------------------


def sinc_filters(low_hz, band_hz, kernel):
    low = 50.0 + np.abs(low_hz)
    high = np.clip(low + 50.0 + np.abs(band_hz), 50.0, SAMPLE_RATE / 2)
    band = (high - low)[:, 0]
    n = 2 * np.pi * np.arange(-(kernel - 1) / 2.0, 0.0).reshape(1, -1) / SAMPLE_RATE
    window = 0.54 - 0.46 * np.cos(2 * np.pi * np.linspace(0, kernel / 2 - 1, int(kernel / 2)) / kernel)
    left = ((np.sin(high @ n) - np.sin(low @ n)) / (n / 2)) * window
    centre = 2 * band.reshape(-1, 1)
    filters = np.concatenate([left, centre, np.flip(left, axis=1)], axis=1)
    return filters / (2 * band[:, None])


def instance_norm(x, weight, bias):
    mean = x.mean(axis=1, keepdims=True)
    var = x.var(axis=1, keepdims=True)
    return (x - mean) / np.sqrt(var + 1e-5) * weight[:, None] + bias[:, None]


def conv1d(x, weight, bias, stride):
    out, _, k = weight.shape
    windows = np.lib.stride_tricks.sliding_window_view(x, k, axis=1)[:, ::stride]
    y = np.einsum("clk,ock->ol", windows, weight, optimize=True)
    return y if bias is None else y + bias[:, None]


def max_pool(x, window):
    length = x.shape[1] // window
    return x[:, : length * window].reshape(x.shape[0], length, window).max(axis=2)


def leaky(x):
    return np.where(x < 0, 0.01 * x, x)


def sigmoid(x):
    return 1.0 / (1.0 + np.exp(-x))


def lstm_direction(x, w_ih, w_hh, b_ih, b_hh, reverse):
    hidden = w_hh.shape[1]
    h = np.zeros(hidden)
    c = np.zeros(hidden)
    out = np.zeros((x.shape[0], hidden))
    steps = range(x.shape[0] - 1, -1, -1) if reverse else range(x.shape[0])
    for t in steps:
        g = w_ih @ x[t] + b_ih + w_hh @ h + b_hh
        i, f, cand, o = np.split(g, 4)
        c = sigmoid(f) * c + sigmoid(i) * np.tanh(cand)
        h = sigmoid(o) * np.tanh(c)
        out[t] = h
    return out


def segmentation(samples, config, t):
    sinc = config["sincnet"]
    x = instance_norm(samples[None], t["sincnet.wav_norm1d.weight"], t["sincnet.wav_norm1d.bias"])
    filters = sinc_filters(t["sincnet.conv1d.0.low_hz_"], t["sincnet.conv1d.0.band_hz_"], sinc["kernel_size"])
    x = np.abs(conv1d(x, filters[:, None, :], None, sinc["stride"]))
    x = leaky(instance_norm(max_pool(x, 3), t["sincnet.norm1d.0.weight"], t["sincnet.norm1d.0.bias"]))
    for i in (1, 2):
        x = conv1d(x, t["sincnet.conv1d.%d.weight" % i], t["sincnet.conv1d.%d.bias" % i], 1)
        x = leaky(instance_norm(max_pool(x, 3), t["sincnet.norm1d.%d.weight" % i], t["sincnet.norm1d.%d.bias" % i]))
    x = x.T
    for layer in range(config["lstm"]["num_layers"]):
        outputs = []
        for suffix, reverse in (("", False), ("_reverse", True)):
            tail = "%d%s" % (layer, suffix)
            outputs.append(
                lstm_direction(x, t["lstm.weight_ih_l" + tail], t["lstm.weight_hh_l" + tail],
                               t["lstm.bias_ih_l" + tail], t["lstm.bias_hh_l" + tail], reverse)
            )
        x = np.concatenate(outputs, axis=1)
    for layer in range(config["linear"]["num_layers"]):
        x = leaky(x @ t["linear.%d.weight" % layer].T + t["linear.%d.bias" % layer])
    logits = x @ t["classifier.weight"].T + t["classifier.bias"]
    peak = logits.max(axis=1, keepdims=True)
    return logits - peak - np.log(np.exp(logits - peak).sum(axis=1, keepdims=True))


# ---- PLDA --------------------------------------------------------------------------------


def plda(embeddings, t):
    l2 = lambda x: x / np.linalg.norm(x, axis=1, keepdims=True)
    lda = t["lda"]
    x = np.sqrt(lda.shape[0]) * l2(embeddings - t["mean1"])
    x = np.sqrt(lda.shape[1]) * l2(x @ lda - t["mean2"])
    return (x - t["mu"]) @ t["tr"].T


def main():
    command = sys.argv[1]
    if command == "plda":
        _, tensors = load(sys.argv[2])
        result = plda(read_rows(sys.argv[3], 256), tensors)
        output = sys.argv[4]
    else:
        config, tensors = load(sys.argv[2])
        audio = read_rows(sys.argv[3], WINDOW)
        if command == "fbank":
            result = np.stack([fbank(row, config["feat_dim"]) for row in audio])
            output = sys.argv[4]
        elif command == "embedding":
            weights = read_rows(sys.argv[4], 589)
            result = np.stack(
                [resnet_embedding(fbank(row, config["feat_dim"]), w, config, tensors) for row, w in zip(audio, weights)]
            )
            output = sys.argv[5]
        elif command == "segmentation":
            result = np.stack([segmentation(row, config, tensors) for row in audio])
            output = sys.argv[4]
        else:
            raise SystemExit("unknown command " + command)
    np.ascontiguousarray(result, dtype="<f4").tofile(output)


if __name__ == "__main__":
    main()
