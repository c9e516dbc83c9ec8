// The peer's side of the encoder comparison (compare-encoder): loads the ONNX file in ONNX
// Runtime with THREADS intra-op threads, runs one warm-up prediction and then RUNS timed ones,
// and prints one JSON line like encoder_runner's. With OUTPUT, writes the last output there as
// raw float32.
//
// Usage: node ort-runner.js MODEL.onnx INPUT.bin SHAPE(a,b,c) THREADS RUNS [OUTPUT.bin]
'use strict';
const fs = require('fs');
const path = require('path');
const ort = require(path.join(__dirname, 'node_modules', 'onnxruntime-node'));

async function main() {
    const [model, input, shapeText, threads, runs, output] = process.argv.slice(2);
    if (!runs) {
        console.error('usage: node ort-runner.js MODEL.onnx INPUT.bin SHAPE THREADS RUNS [OUTPUT.bin]');
        process.exit(2);
    }
    const loadStart = process.hrtime.bigint();
    const session = await ort.InferenceSession.create(model, {
        intraOpNumThreads: Number(threads),
        interOpNumThreads: 1,
        executionMode: 'sequential',
        graphOptimizationLevel: 'all',
    });
    const loadSeconds = Number(process.hrtime.bigint() - loadStart) / 1e9;
    const bytes = fs.readFileSync(input);
    const data = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
    const feeds = {[session.inputNames[0]]: new ort.Tensor('float32', data, shapeText.split(',').map(Number))};
    let result = await session.run(feeds);
    const times = [];
    for (let i = 0; i < Number(runs); ++i) {
        const start = process.hrtime.bigint();
        result = await session.run(feeds);
        times.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    console.log(JSON.stringify({load_s: loadSeconds, times_ms: times, peak_mb: process.resourceUsage().maxRSS / 1024}));
    if (output) {
        const out = result[session.outputNames[0]].data;
        fs.writeFileSync(output, Buffer.from(out.buffer, out.byteOffset, out.byteLength));
    }
}

main().catch((e) => {
    console.error('ort-runner: ' + e);
    process.exit(1);
});
