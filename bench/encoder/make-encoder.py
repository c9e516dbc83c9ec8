#!/usr/bin/python3
"""Writes one network in two forms from one seed: a compiled model bundle for our runtime
(Encoder.mlmodelc) and an ONNX file (encoder.onnx) for the peer runtime, with the same random
weights, plus an input (input.bin, float32) and its shape (input-shape, "1,128,1500").

The stack: an 8x subsampling front end (3x3 convolutions with stride 2: a full one, then two
depthwise ones each followed by a pointwise one, each with ReLU; then a linear projection of the
flattened channels), then `blocks` conformer blocks of width 1024 (feed-forward 4096, 8 heads of
128 with relative positions, a convolution module of kernel 9 with batch norm), then layer norm.
With --fp16 the program is typed fp16 throughout (weights stored as halves, the input cast to fp16
and the output back to fp32), and the ONNX file keeps its weights as halves cast to float.

--network lstm: a voice-activity-sized network over 17 frames of 40 features: two convolutions of
kernel 3 to 64 channels with ReLU, an LSTM of 64, and a linear layer to one sigmoid.
--network decoder: a 1-D convolutional decoder stage over `frames` frames of 512 channels: a
convolution of kernel 7 to 512, a transposed convolution of kernel 4 and stride 2 to 256, instance
norm, and leaky ReLU as mul and maximum.
--network linear: one linear layer with bias over 188 rows, from 4096 features to 1024 (the
second product of a feed-forward module).

Usage: make-encoder.py OUTPUT_FOLDER [--network encoder|lstm|decoder|linear] [--blocks N] [--frames F]
                       [--seed S] [--fp16]
"""
import argparse
import os
import struct

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

D_MODEL, FF, HEADS, CONV_KERNEL, MELS, SUB_CHANNELS = 1024, 4096, 8, 9, 128, 256
HEAD = D_MODEL // HEADS


class Blobs:
    """The bundle's weights/weight.bin: a 64-byte header, then per blob a 64-byte descriptor
    (0xDEADBEEF, type code, size, data offset) and the data, each 64-byte aligned."""

    def __init__(self):
        self.data = bytearray(64)
        self.count = 0

    def add(self, array):
        array = np.ascontiguousarray(array)
        self.data += bytes(-len(self.data) % 64)
        descriptor = len(self.data)
        payload = array.tobytes()
        code = 1 if array.dtype == np.float16 else 2
        self.data += struct.pack("<IIQQ", 0xDEADBEEF, code, len(payload), descriptor + 64) + bytes(40)
        self.data += payload
        self.count += 1
        return descriptor

    def bytes(self):
        self.data[0:8] = struct.pack("<II", self.count, 2)
        return bytes(self.data) + bytes(-len(self.data) % 64)


def mil_type(shape, dtype="fp32"):
    return "tensor<%s, [" % dtype + ", ".join(str(d) for d in shape) + "]>"


def ints(values):
    return "tensor<int32, [%d]>([%s])" % (len(values), ", ".join(str(v) for v in values))


class Encoder:
    """Emits every operation twice, as a program statement and as ONNX nodes."""

    def __init__(self, seed, half=False):
        self.half = half
        self.dtype = "fp16" if half else "fp32"
        self.rng = np.random.default_rng(seed)
        self.lines, self.nodes, self.initializers = [], [], []
        self.shapes = {}
        self.blobs = Blobs()
        self.counter = 0

    def name(self, stem):
        self.counter += 1
        return "%s_%d" % (stem, self.counter)

    def random(self, shape, fan_in):
        return self.rounded(self.rng.standard_normal(shape) / np.sqrt(fan_in))

    def rounded(self, array):
        """As the program holds it: halves in an fp16 program."""
        array = np.asarray(array, dtype=np.float32)
        return array.astype(np.float16).astype(np.float32) if self.half else array

    def mil_type(self, shape):
        return mil_type(shape, self.dtype)

    def initializer(self, array, name):
        """A float initializer; an fp16 network stores it as halves cast to float."""
        if not self.half:
            self.initializers.append(numpy_helper.from_array(array, name))
            return
        self.initializers.append(numpy_helper.from_array(array.astype(np.float16), name + "_half"))
        self.nodes.append(helper.make_node("Cast", [name + "_half"], [name], to=TensorProto.FLOAT))

    # Constants: big ones in the blob file, small ones inline; ONNX initializers either way.
    def const(self, array, stem="c"):
        array = self.rounded(array)
        name = self.name(stem)
        if array.size >= 16:
            value = "%s(BLOBFILE(path = string(\"@model_path/weights/weight.bin\"), offset = uint64(%d)))" % (
                self.mil_type(array.shape), self.blobs.add(array.astype(np.float16) if self.half else array))
        else:
            value = "%s([%s])" % (self.mil_type(array.shape), ", ".join(float(v).hex() for v in array.ravel()))
        self.lines.append("%s %s = const()[name = string(\"%s\"), val = %s];" % (self.mil_type(array.shape), name, name, value))
        self.initializer(array, name)
        self.shapes[name] = array.shape
        return name

    def int_const(self, values):
        name = self.name("i")
        self.initializers.append(numpy_helper.from_array(np.asarray(values, dtype=np.int64), name))
        return name

    def emit(self, shape, mil, onnx_nodes, stem="v"):
        """One value: `mil` is the right-hand side of the statement, `onnx_nodes(out)` the nodes."""
        out = self.name(stem)
        self.lines.append("%s %s = %s[name = string(\"%s\")];" % (self.mil_type(shape), out, mil, out))
        self.nodes.extend(onnx_nodes(out))
        self.shapes[out] = tuple(shape)
        return out

    def unary(self, op, onnx_op, x):
        return self.emit(self.shapes[x], "%s(x = %s)" % (op, x), lambda o: [helper.make_node(onnx_op, [x], [o])])

    def binary(self, op, onnx_op, x, y):
        shape = np.broadcast_shapes(self.shapes[x], self.shapes[y])
        return self.emit(shape, "%s(x = %s, y = %s)" % (op, x, y), lambda o: [helper.make_node(onnx_op, [x, y], [o])])

    def silu(self, x):
        def nodes(o):
            s = o + "_sigmoid"
            return [helper.make_node("Sigmoid", [x], [s]), helper.make_node("Mul", [x, s], [o])]
        return self.emit(self.shapes[x], "silu(x = %s)" % x, nodes)

    def linear(self, x, inputs, outputs, bias=True):
        weight = self.random((outputs, inputs), inputs)
        w = self.const(weight, "w")
        self.initializers.pop()  # ONNX multiplies by the transposed weight
        if self.half:
            self.nodes.pop()
        wt = self.name("wt")
        self.initializer(np.ascontiguousarray(self.rounded(weight).T), wt)
        shape = self.shapes[x][:-1] + (outputs,)
        if not bias:
            return self.emit(shape, "linear(x = %s, weight = %s)" % (x, w), lambda o: [helper.make_node("MatMul", [x, wt], [o])])
        b = self.const(self.random((outputs,), 10.0), "b")

        def nodes(o):
            m = o + "_matmul"
            return [helper.make_node("MatMul", [x, wt], [m]), helper.make_node("Add", [m, b], [o])]
        return self.emit(shape, "linear(x = %s, weight = %s, bias = %s)" % (x, w, b), nodes)

    def layer_norm(self, x):
        width = self.shapes[x][-1]
        g = self.const(1 + 0.1 * self.rng.standard_normal(width), "gamma")
        b = self.const(0.1 * self.rng.standard_normal(width), "beta")
        return self.emit(self.shapes[x], "layer_norm(x = %s, axes = %s, gamma = %s, beta = %s, epsilon = fp32(0x1.4f8b58p-17))" % (x, ints([-1]), g, b),
                         lambda o: [helper.make_node("LayerNormalization", [x, g, b], [o], axis=-1, epsilon=1e-5)])

    def transpose(self, x, perm):
        shape = tuple(self.shapes[x][p] for p in perm)
        return self.emit(shape, "transpose(x = %s, perm = %s)" % (x, ints(perm)), lambda o: [helper.make_node("Transpose", [x], [o], perm=perm)])

    def reshape(self, x, shape):
        s = self.int_const(shape)
        return self.emit(shape, "reshape(x = %s, shape = %s)" % (x, ints(shape)), lambda o: [helper.make_node("Reshape", [x, s], [o])])

    def slice(self, x, axis, begin, end):
        shape = list(self.shapes[x])
        starts, ends = [0] * len(shape), list(shape)
        starts[axis], ends[axis] = begin, end
        shape[axis] = end - begin
        st, en, ax = self.int_const([begin]), self.int_const([end]), self.int_const([axis])
        return self.emit(shape, "slice_by_index(x = %s, begin = %s, end = %s)" % (x, ints(starts), ints(ends)),
                         lambda o: [helper.make_node("Slice", [x, st, en, ax], [o])])

    def conv(self, x, out_channels, kernel, stride, pad, groups, relu=False):
        batch, in_channels = self.shapes[x][:2]
        spatial = self.shapes[x][2:]
        weight = self.random((out_channels, in_channels // groups) + kernel, in_channels // groups * int(np.prod(kernel)))
        w, b = self.const(weight, "convw"), self.const(self.random((out_channels,), 10.0), "convb")
        size = tuple((n + 2 * p - k) // s + 1 for n, k, s, p in zip(spatial, kernel, stride, pad))
        pads = [p for p in pad for _ in range(2)]
        y = self.emit((batch, out_channels) + size,
                      "conv(x = %s, weight = %s, bias = %s, strides = %s, pad_type = string(\"custom\"), pad = %s, dilations = %s, groups = int32(%d))"
                      % (x, w, b, ints(stride), ints(pads), ints([1] * len(kernel)), groups),
                      lambda o: [helper.make_node("Conv", [x, w, b], [o], kernel_shape=list(kernel), strides=list(stride),
                                                  pads=list(pad) + list(pad), group=groups)])
        return self.unary("relu", "Relu", y) if relu else y

    def batch_norm(self, x):
        channels = self.shapes[x][1]
        mean = self.const(0.1 * self.rng.standard_normal(channels), "mean")
        variance = self.const(1 + 0.1 * np.abs(self.rng.standard_normal(channels)), "var")
        gamma = self.const(1 + 0.1 * self.rng.standard_normal(channels), "bng")
        beta = self.const(0.1 * self.rng.standard_normal(channels), "bnb")
        return self.emit(self.shapes[x], "batch_norm(x = %s, mean = %s, variance = %s, gamma = %s, beta = %s, epsilon = fp32(0x1.4f8b58p-17))"
                         % (x, mean, variance, gamma, beta),
                         lambda o: [helper.make_node("BatchNormalization", [x, gamma, beta, mean, variance], [o], epsilon=1e-5)])

    # The model.
    def subsampling(self, mel):
        x = self.transpose(mel, [0, 2, 1])
        x = self.reshape(x, [1, 1] + list(self.shapes[x][1:]))
        x = self.conv(x, SUB_CHANNELS, (3, 3), (2, 2), (1, 1), 1, relu=True)
        for _ in range(2):
            x = self.conv(x, SUB_CHANNELS, (3, 3), (2, 2), (1, 1), SUB_CHANNELS)
            x = self.conv(x, SUB_CHANNELS, (1, 1), (1, 1), (0, 0), 1, relu=True)
        _, channels, frames, features = self.shapes[x]
        x = self.transpose(x, [0, 2, 1, 3])
        x = self.reshape(x, [1, frames, channels * features])
        return self.linear(x, channels * features, D_MODEL)

    def feed_forward(self, x):
        h = self.layer_norm(x)
        h = self.silu(self.linear(h, D_MODEL, FF))
        h = self.linear(h, FF, D_MODEL)
        h = self.binary("mul", "Mul", h, self.const(np.array([0.5]), "half"))
        return self.binary("add", "Add", x, h)

    def heads(self, x, frames):
        return self.transpose(self.reshape(x, [1, frames, HEADS, HEAD]), [0, 2, 1, 3])

    def attention(self, x, positions):
        frames = self.shapes[x][1]
        h = self.layer_norm(x)
        q = self.heads(self.linear(h, D_MODEL, D_MODEL), frames)
        k = self.heads(self.linear(h, D_MODEL, D_MODEL), frames)
        v = self.heads(self.linear(h, D_MODEL, D_MODEL), frames)
        p = self.heads(self.linear(positions, D_MODEL, D_MODEL, bias=False), 2 * frames - 1)
        qu = self.binary("add", "Add", q, self.const(0.1 * self.rng.standard_normal((1, HEADS, 1, HEAD)), "bu"))
        qv = self.binary("add", "Add", q, self.const(0.1 * self.rng.standard_normal((1, HEADS, 1, HEAD)), "bv"))

        def scores(a, b):
            shape = self.shapes[a][:-1] + (self.shapes[b][2],)
            bt = self.name("kt")

            def nodes(o):
                return [helper.make_node("Transpose", [b], [bt], perm=[0, 1, 3, 2]), helper.make_node("MatMul", [a, bt], [o])]
            return self.emit(shape, "matmul(x = %s, y = %s, transpose_x = false, transpose_y = true)" % (a, b), nodes)

        ac = scores(qu, k)
        bd = scores(qv, p)
        # Relative shift: pad one zero column in front, fold, drop the first row, unfold, keep T columns.
        pads = self.int_const([0, 0, 0, 1, 0, 0, 0, 0])
        shape = self.shapes[bd][:-1] + (2 * frames,)
        bd = self.emit(shape, "pad(x = %s, pad = %s, mode = string(\"constant\"), constant_val = fp32(0))" % (bd, ints([1, 0])),
                       lambda o: [helper.make_node("Pad", [bd, pads], [o], mode="constant")])
        bd = self.reshape(bd, [1, HEADS, 2 * frames, frames])
        bd = self.slice(bd, 2, 1, 2 * frames)
        bd = self.reshape(bd, [1, HEADS, frames, 2 * frames - 1])
        bd = self.slice(bd, 3, 0, frames)
        s = self.binary("add", "Add", ac, bd)
        s = self.binary("mul", "Mul", s, self.const(np.array([HEAD ** -0.5]), "scale"))
        weights = self.emit(self.shapes[s], "softmax(x = %s, axis = int32(-1))" % s, lambda o: [helper.make_node("Softmax", [s], [o], axis=-1)])
        out = self.emit(self.shapes[q], "matmul(x = %s, y = %s)" % (weights, v), lambda o: [helper.make_node("MatMul", [weights, v], [o])])
        out = self.reshape(self.transpose(out, [0, 2, 1, 3]), [1, frames, D_MODEL])
        return self.binary("add", "Add", x, self.linear(out, D_MODEL, D_MODEL))

    def convolution(self, x):
        frames = self.shapes[x][1]
        h = self.transpose(self.layer_norm(x), [0, 2, 1])
        h = self.conv(h, 2 * D_MODEL, (1,), (1,), (0,), 1)
        half = (1, D_MODEL, frames)
        a, g = self.name("glu_a"), self.name("glu_b")
        split = self.int_const([D_MODEL, D_MODEL])
        self.lines.append("%s %s, %s %s = split(x = %s, num_splits = int32(2), axis = int32(1))[name = string(\"%s\")];"
                          % (self.mil_type(half), a, self.mil_type(half), g, h, a))
        self.nodes.append(helper.make_node("Split", [h, split], [a, g], axis=1))
        self.shapes[a] = self.shapes[g] = half
        h = self.binary("mul", "Mul", a, self.unary("sigmoid", "Sigmoid", g))
        h = self.conv(h, D_MODEL, (CONV_KERNEL,), (1,), (CONV_KERNEL // 2,), D_MODEL)
        h = self.silu(self.batch_norm(h))
        h = self.conv(h, D_MODEL, (1,), (1,), (0,), 1)
        return self.binary("add", "Add", x, self.transpose(h, [0, 2, 1]))

    def encoder(self, mel, blocks):
        x = self.subsampling(mel)
        t = self.shapes[x][1]
        # Sinusoidal encodings of the relative positions T-1 ... -(T-1).
        relative = np.arange(t - 1, -t, -1, dtype=np.float64)[:, None]
        rates = np.exp(np.arange(0, D_MODEL, 2) * (-np.log(10000.0) / D_MODEL))
        table = np.zeros((2 * t - 1, D_MODEL))
        table[:, 0::2], table[:, 1::2] = np.sin(relative * rates), np.cos(relative * rates)
        positions = self.const(table[None].astype(np.float32), "positions")
        for _ in range(blocks):
            x = self.feed_forward(x)
            x = self.attention(x, positions)
            x = self.convolution(x)
            x = self.feed_forward(x)
            x = self.layer_norm(x)
        return x

    def lstm(self, x, hidden=64):
        x = self.conv(x, hidden, (3,), (1,), (1,), 1, relu=True)
        x = self.conv(x, hidden, (3,), (1,), (1,), 1, relu=True)
        x = self.transpose(x, [2, 0, 1])  # [steps, batch, features]
        inputs = self.shapes[x][2]
        # The program's gates are input, forget, output, cell; ONNX's input, output, forget, cell.
        w_ih, w_hh = self.random((4 * hidden, inputs), inputs), self.random((4 * hidden, hidden), hidden)
        bias = self.random((4 * hidden,), 10.0)
        mil = [self.const(w_ih, "wih"), self.const(w_hh, "whh"), self.const(bias, "lb"), self.const(np.zeros((1, 1, hidden)), "h0")]
        del self.initializers[-4:]
        if self.half:
            del self.nodes[-4:]
        order = np.concatenate([np.arange(g * hidden, (g + 1) * hidden) for g in (0, 2, 1, 3)])
        onnx_w, onnx_r, onnx_b = self.name("W"), self.name("R"), self.name("B")
        self.initializer(self.rounded(w_ih)[order][None], onnx_w)
        self.initializer(self.rounded(w_hh)[order][None], onnx_r)
        self.initializer(np.concatenate([self.rounded(bias)[order], np.zeros(4 * hidden, np.float32)])[None], onnx_b)
        y, h, c = self.name("lstm_y"), self.name("lstm_h"), self.name("lstm_c")
        state = (1, 1, hidden)
        self.lines.append("%s %s, %s %s, %s %s = lstm(x = %s, initial_h = %s, initial_c = %s, weight_ih = %s, weight_hh = %s, bias = %s, "
                          "direction = string(\"forward\"), output_sequence = bool(false), recurrent_activation = string(\"sigmoid\"), "
                          "cell_activation = string(\"tanh\"), activation = string(\"tanh\"))[name = string(\"%s\")];"
                          % (self.mil_type(state), y, self.mil_type(state), h, self.mil_type(state), c, x, mil[3], mil[3], mil[0], mil[1], mil[2], y))
        self.nodes.append(helper.make_node("LSTM", [x, onnx_w, onnx_r, onnx_b], ["", y], hidden_size=hidden))
        self.shapes[y] = state
        x = self.reshape(y, [1, hidden])
        return self.unary("sigmoid", "Sigmoid", self.linear(x, hidden, 1))

    def decoder(self, x, channels=512):
        x = self.conv(x, channels, (7,), (1,), (3,), 1)
        out, kernel, stride, pad = channels // 2, 4, 2, 1
        weight = self.random((channels, out, kernel), channels)
        w, b = self.const(weight, "ctw"), self.const(self.random((out,), 10.0), "ctb")
        frames = (self.shapes[x][2] - 1) * stride - 2 * pad + kernel
        x = self.emit((1, out, frames), "conv_transpose(x = %s, weight = %s, bias = %s, strides = %s, pad_type = string(\"custom\"), pad = %s)"
                      % (x, w, b, ints([stride]), ints([pad, pad])),
                      lambda o: [helper.make_node("ConvTranspose", [x, w, b], [o], kernel_shape=[kernel], strides=[stride], pads=[pad, pad])])
        gamma = self.const(1 + 0.1 * self.rng.standard_normal(out), "ing")
        beta = self.const(0.1 * self.rng.standard_normal(out), "inb")
        x = self.emit(self.shapes[x], "instance_norm(x = %s, gamma = %s, beta = %s, epsilon = fp32(0x1.4f8b58p-17))" % (x, gamma, beta),
                      lambda o: [helper.make_node("InstanceNormalization", [x, gamma, beta], [o], epsilon=1e-5)])
        leak = self.binary("mul", "Mul", x, self.const(np.array([0.2]), "leak"))
        return self.binary("maximum", "Max", x, leak)

    def build(self, network, blocks, frames):
        shape = {"encoder": (1, MELS, frames), "lstm": (1, 40, 17), "decoder": (1, 512, frames), "linear": (1, 188, FF)}[network]
        source = "input"
        self.shapes[source] = shape
        x = source
        if self.half:
            x = self.emit(shape, "cast(x = %s, dtype = string(\"fp16\"))" % x, lambda o: [helper.make_node("Identity", [source], [o])])
        if network == "encoder":
            x = self.encoder(x, blocks)
        elif network == "linear":
            x = self.linear(x, FF, D_MODEL)
        else:
            x = getattr(self, network)(x)
        self.dtype = "fp32"
        out = self.emit(self.shapes[x], ("cast(x = %s, dtype = string(\"fp32\"))" if self.half else "identity(x = %s)") % x,
                        lambda o: [helper.make_node("Identity", [x], [o])], "output")
        return source, out

    def write(self, folder, network, blocks, frames):
        source, out = self.build(network, blocks, frames)
        bundle = os.path.join(folder, "Encoder.mlmodelc")
        os.makedirs(os.path.join(bundle, "weights"), exist_ok=True)
        with open(os.path.join(bundle, "weights", "weight.bin"), "wb") as f:
            f.write(self.blobs.bytes())
        program = ["program(1.0)", "[buildInfo = dict<string, string>({{\"source\", \"make-encoder\"}})]", "{",
                   "    func main<ios17>(%s %s) {" % (mil_type(self.shapes[source]), source)]
        program += ["        " + line for line in self.lines]
        program += ["    } -> (%s);" % out, "}", ""]
        with open(os.path.join(bundle, "model.mil"), "w") as f:
            f.write("\n".join(program))
        with open(os.path.join(bundle, "coremldata.bin"), "wb") as f:
            f.write(b"RVKMODEL" + struct.pack("<Q", 1))
        graph = helper.make_graph(self.nodes, "encoder",
                                  [helper.make_tensor_value_info(source, TensorProto.FLOAT, list(self.shapes[source]))],
                                  [helper.make_tensor_value_info(out, TensorProto.FLOAT, list(self.shapes[out]))], self.initializers)
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
        model.ir_version = 8
        onnx.save_model(model, os.path.join(folder, "encoder.onnx"), save_as_external_data=True, all_tensors_to_one_file=True,
                        location="encoder.onnx.data", size_threshold=1024)
        self.rounded(self.rng.standard_normal(self.shapes[source])).tofile(os.path.join(folder, "input.bin"))
        with open(os.path.join(folder, "input-shape"), "w") as f:
            f.write(",".join(str(d) for d in self.shapes[source]))
        return self.shapes[out]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--network", choices=["encoder", "lstm", "decoder", "linear"], default="encoder")
    parser.add_argument("--blocks", type=int, default=4)
    parser.add_argument("--frames", type=int, default=1500)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--fp16", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    shape = Encoder(args.seed, args.fp16).write(args.folder, args.network, args.blocks, args.frames)
    print("wrote %s: %s, %d blocks, %d frames in, output %s" % (args.folder, args.network, args.blocks, args.frames, list(shape)))


if __name__ == "__main__":
    main()
