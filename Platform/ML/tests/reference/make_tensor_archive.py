#!/usr/bin/python3
"""Writes a checkpoint's safetensors weights as the zip-and-pickle tensor archive
("pytorch_model.bin") in the layout that the standard saver writes: "archive/data.pkl" pickles an
ordered dictionary of tensor rebuilds over persistent storages, one raw file per storage under
"archive/data/". Written without the framework itself: stand-in classes carry the framework's
module and names, so the pickle names exactly the globals a real archive names.

usage: make_tensor_archive.py CHECKPOINT_FOLDER OUTPUT [calls-a-function]
With "calls-a-function" the pickle also calls os.system, as a hostile download would.
"""
import collections
import io
import os
import pickle
import sys
import types
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
from diarizer_reference import read_safetensors  # noqa: E402

import numpy as np  # noqa: E402

torch = types.ModuleType("torch")
torch_utils = types.ModuleType("torch._utils")
sys.modules["torch"] = torch
sys.modules["torch._utils"] = torch_utils


class FloatStorage:
    pass


FloatStorage.__module__ = "torch"
torch.FloatStorage = FloatStorage


def _rebuild_tensor_v2(*args):
    raise RuntimeError("never called here")


_rebuild_tensor_v2.__module__ = "torch._utils"
torch_utils._rebuild_tensor_v2 = _rebuild_tensor_v2


class StorageRef:
    def __init__(self, key, count):
        self.key = key
        self.count = count


class TensorRef:
    def __init__(self, storage, shape):
        self.storage = storage
        self.shape = shape

    def __reduce__(self):
        strides = []
        step = 1
        for size in reversed(self.shape):
            strides.insert(0, step)
            step *= size
        return (_rebuild_tensor_v2, (self.storage, 0, tuple(self.shape), tuple(strides), False, collections.OrderedDict()))


class Hostile:
    def __reduce__(self):
        return (os.system, ("true",))


class Pickler(pickle.Pickler):
    def persistent_id(self, obj):
        if isinstance(obj, StorageRef):
            return ("storage", FloatStorage, obj.key, "cpu", obj.count)
        return None


def main():
    tensors = read_safetensors(os.path.join(sys.argv[1], "model.safetensors"))
    state = collections.OrderedDict()
    storages = {}
    for index, (name, values) in enumerate(tensors.items()):
        key = str(index)
        storages[key] = np.ascontiguousarray(values, dtype="<f4").tobytes()
        state[name] = TensorRef(StorageRef(key, values.size), list(values.shape))
    if len(sys.argv) > 3 and sys.argv[3] == "calls-a-function":
        state["hostile"] = Hostile()
    buffer = io.BytesIO()
    Pickler(buffer, protocol=2).dump(state)
    with zipfile.ZipFile(sys.argv[2], "w", compression=zipfile.ZIP_STORED) as archive:
        archive.writestr("archive/data.pkl", buffer.getvalue())
        for key, data in storages.items():
            archive.writestr("archive/data/" + key, data)
        archive.writestr("archive/version", "3\n")


if __name__ == "__main__":
    main()
