#include "platform/dsp/Gemm.h"

#include <cblas.h>

// Stops OpenBLAS's threads (it runs on the calling thread afterwards); not in its headers.
extern "C" int blas_thread_shutdown_(void);

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dsp/ComputeThreads.h"
#include "platform/dsp/GemmKernels.h"
#include "platform/dsp/InstructionSet.h"
#include "platform/dsp/Memory.h"
#include "platform/dsp/StridedCopy.h"

namespace platform::dsp {

namespace {

using gemmkernels::KernelSet;
using gemmkernels::Tile;

// Rows of A that one task keeps in the second-level cache alongside its panels of B.
constexpr std::size_t rowBlock = 240;
// Rows of a packed A that go past each panel a task packs as it needs it. A depth block of them
// (1 MB) does not stay in the second-level cache, but half as many rows, which would, pack each
// panel twice as often: 1-9 % slower on a 512-channel convolution.
constexpr std::size_t panelRows = 512;
// Panels finished together by an epilogue's finishing step (a row block's worth stays in the
// second-level cache); a multiple of every few-rows kernel's width.
constexpr std::size_t finishGroup = 12;
// Products whose C reaches this size are written past the caches (see run).
constexpr double streamBytes = 16.0 * (1 << 20);
// The panels a task must take past one block of A's rows, given transposed, for copying the
// block to pay.
constexpr std::size_t packedAPanels = 4;
// The largest A whose rows are copied once for all of a product's tasks (4 MB).
constexpr std::size_t sharedAFloats = std::size_t{1} << 20;
// Floats in a cache line.
constexpr std::size_t line = 64 / sizeof(float);
// Work below which a task is not worth handing to another thread (about 10 µs; flops, or their
// worth in memory traffic).
constexpr double minimumTaskFlops = 2.0e6;

const KernelSet& kernels() {
    return activeKernels(gemmkernels::portableKernels, gemmkernels::avx2Kernels, gemmkernels::avx512Kernels);
}

// Waits for another thread's work of a few microseconds: spins, then yields the processor.
template <typename Ready>
void waitFor(Ready&& ready) {
    for (int spins = 0; !ready(); ++spins) {
#if defined(__x86_64__) || defined(__i386__)
        if (spins < 4096) {
            __builtin_ia32_pause();
            continue;
        }
#endif
        std::this_thread::yield();
    }
}

// One tile of at most one panel, leaving out the part of a last panel that lies wholly past C.
void oneTile(const KernelSet& ks, int t, const Tile& tile) {
    (tile.columns <= ks.panelWidth / 2 ? ks.half : ks.full)[t][tile.rows](tile);
}

std::size_t ceilDiv(std::size_t a, std::size_t b) {
    return (a + b - 1) / b;
}

struct AlignedFree {
    void operator()(float* p) const { freeLarge(p); }
};

float* allocateFloats(std::size_t count) {
    void* p = allocateLarge(std::max<std::size_t>(count, 16) * sizeof(float));
    if (!p) throw std::bad_alloc();
    return static_cast<float*>(p);
}

// Packed panels of B: the panels of a range, nr columns each (zero beyond n), stored depth
// block by depth block: for each block of gemmDepthBlock depths, every panel of the range in turn,
// each as kc rows of nr values. The panels a task walks for one depth block thus lie one after
// another in memory. A range may hold only the depths [depth0, depth1) of B's k (whole blocks).
struct PanelRange {
    std::size_t first = 0, count = 0;  // panels [first, first + count)
    std::size_t k = 0, nr = 0;
    std::size_t depth0 = 0, depth1 = 0;
    PanelRange(std::size_t first, std::size_t count, std::size_t k, std::size_t nr) : first(first), count(count), k(k), nr(nr), depth1(k) {}
    // The range of the same panels holding only the depth block from k0.
    PanelRange depthBlock(std::size_t k0) const {
        PanelRange r = *this;
        r.depth0 = k0;
        r.depth1 = std::min(k, k0 + gemmDepthBlock);
        return r;
    }
    // Panel q's rows from depth k0 (a depth block's start) on.
    std::size_t offset(std::size_t q, std::size_t k0) const {
        return (k0 - depth0) * count * nr + (q - first) * std::min(gemmDepthBlock, k - k0) * nr;
    }
    std::size_t size() const { return count * (depth1 - depth0) * nr; }
};

// Walks panels [from, to) of the range of a B with n columns, depth block by depth block:
// fill(panel, first, width, k0, kc) sets the block's kc rows of the panel's `width` existing
// columns from column `first` on (rows nr apart); the columns beyond n are zeroed here.
template <typename Fill>
void fillPanels(const PanelRange& range, std::size_t n, std::size_t from, std::size_t to, float* out, Fill&& fill) {
    const std::size_t nr = range.nr, k = range.k;
    for (std::size_t q = from; q < to; ++q) {
        const std::size_t first = q * nr;
        const std::size_t width = first < n ? std::min(nr, n - first) : 0;
        for (std::size_t k0 = range.depth0; k0 < range.depth1; k0 += gemmDepthBlock) {
            const std::size_t kc = std::min(gemmDepthBlock, k - k0);
            float* panel = out + range.offset(q, k0);
            if (width > 0) fill(panel, first, width, k0, kc);
            if (width < nr) {
                for (std::size_t p = 0; p < kc; ++p) std::fill(panel + p * nr + width, panel + (p + 1) * nr, 0.0f);
            }
        }
    }
}

// Packs panels [from, to) of the range from B (k × n; transposed: n × k).
void packPanels(const KernelSet& ks, const float* b, std::size_t ldb, bool transposed, std::size_t n, const PanelRange& range,
                std::size_t from, std::size_t to, float* out) {
    const std::size_t nr = range.nr;
    fillPanels(range, n, from, to, out, [&](float* panel, std::size_t first, std::size_t width, std::size_t k0, std::size_t kc) {
        if (transposed) {
            // Column j of B is row j of the stored matrix.
            ks.packTransposed(b + first * ldb + k0, ldb, kc, width, panel, nr);
            return;
        }
        for (std::size_t p = 0; p < kc; ++p) std::memcpy(panel + p * nr, b + (k0 + p) * ldb + first, width * sizeof(float));
    });
}

// Packs panels [from, to) of the range from what the caller's writer writes.
void writePanels(const MatrixWriter& writer, const PanelRange& range, std::size_t from, std::size_t to, float* out) {
    fillPanels(range, writer.n, from, to, out, [&](float* panel, std::size_t first, std::size_t width, std::size_t k0, std::size_t kc) {
        writer.write(writer.context, k0, kc, first, width, panel, range.nr);
    });
}

// Writes A's elements (r, p) for r < count, p < depth, from `source` (element (0, 0) of the
// piece; rows ld apart, or columns when transposed) to out[p·stride + r]: the layout a tile
// kernel for a transposed A reads. A transposed A is already in that layout, a row a depth.
void copyTileOfA(const KernelSet& ks, const float* source, std::size_t ld, bool transposed, std::size_t depth, std::size_t count,
                 float* out, std::size_t stride) {
    if (!transposed) return ks.packTransposed(source, ld, depth, count, out, stride);
    // A few values a depth step: copied in place rather than through a call each.
    for (std::size_t p = 0; p < depth; ++p) {
        const float* from = source + p * ld;
        float* to = out + p * stride;
        for (std::size_t r = 0; r < count; ++r) to[r] = from[r];
    }
}

// Writes rows [i, i + count) of A (from `source`, its element (i, 0), rows ld apart or columns
// when transposed; count at most one tile) into A's packed layout at out: for each depth block,
// every tile of rows in turn, each as the block's depths of its rows' values.
void packRowsOfA(const KernelSet& ks, const float* source, std::size_t ld, bool transposed, std::size_t m, std::size_t k, std::size_t i,
                 std::size_t count, float* out) {
    for (std::size_t k0 = 0; k0 < k; k0 += gemmDepthBlock) {
        const std::size_t kc = std::min(gemmDepthBlock, k - k0);
        copyTileOfA(ks, source + (transposed ? k0 * ld : k0), ld, transposed, kc, count, out + k0 * m + i * kc, count);
    }
}

// Tiles or panels `width` wide and k deep worth packing in one piece of a parallel loop (packing
// moves memory: it is spread only when there is plenty).
std::size_t packGrain(std::size_t k, std::size_t width) {
    return std::max<std::size_t>(1, (std::size_t{1} << 16) / std::max<std::size_t>(k * width, 1));
}

// Grows and keeps memory for packing operands on the calling thread: right-hand ones in one
// buffer, rows of A in the other.
enum class PackSlot { right, left };
float* packBuffer(std::size_t count, PackSlot slot = PackSlot::right) {
    thread_local std::unique_ptr<float, AlignedFree> buffers[2];
    thread_local std::size_t capacities[2] = {};
    const auto s = static_cast<std::size_t>(slot);
    if (count > capacities[s]) {
        buffers[s].reset(allocateFloats(count));
        capacities[s] = count;
    }
    return buffers[s].get();
}

// One or more products of one size whose right-hand operands are packed panels.
struct Job {
    std::size_t m = 0, n = 0, k = 0, count = 1;
    bool transA = false;
    const float* a = nullptr;
    std::size_t lda = 0;
    const float* packedA = nullptr;         // or A packed whole (PackedLeftMatrix), read in place of a
    std::span<const std::size_t> aOffsets;  // empty: one product at offset 0
    const float* panels = nullptr;          // product i's packed panels (all of them) at panels + i·productStride
    std::size_t productStride = 0;
    float* c = nullptr;
    std::size_t ldc = 0, cStride = 0;
    GemmEpilogue epilogue;
    bool accumulate = false;
    // Products whose right-hand sides are not packed yet: B as given, product i's at
    // rawB + bOffsets[i] (empty: one product at offset 0).
    const float* rawB = nullptr;
    std::span<const std::size_t> bOffsets;
    std::size_t ldb = 0;
    bool transB = false;
    // Or one whose right-hand side the caller writes.
    const MatrixWriter* writer = nullptr;
};

// A job for C = op(A)·B of these sizes; the right-hand side is set by the caller.
Job productJob(bool transA, std::size_t m, std::size_t n, std::size_t k, const float* a, std::size_t lda, float* c, std::size_t ldc,
               const GemmEpilogue& epilogue, bool accumulate) {
    Job job;
    job.m = m;
    job.n = n;
    job.k = k;
    job.transA = transA;
    job.a = a;
    job.lda = lda;
    job.c = c;
    job.ldc = ldc;
    job.epilogue = epilogue;
    job.accumulate = accumulate;
    return job;
}

void fillWithoutProducts(const Job& job) {
    const GemmEpilogue& e = job.epilogue;
    for (std::size_t product = 0; product < job.count; ++product) {
        for (std::size_t i = 0; i < job.m; ++i) {
            float* row = job.c + product * job.cStride + i * job.ldc;
            for (std::size_t j = 0; j < job.n; ++j) {
                float v = job.accumulate ? row[j] : 0.0f;
                if (e.columnBias) v += e.columnBias[j];
                if (e.rowBias) v += e.rowBias[i];
                if (e.rectify) v = v > 0.0f ? v : 0.0f;
                row[j] = v;
            }
            if (e.finish) e.finish(row, job.n, e.context);
        }
    }
}

// The columns of B (rows of the stored transpose) that the products of an interleaved batch take
// in turn: a few pages of a cache stored position by position, still in cache when the last head
// has read its part.
constexpr std::size_t interleavedColumns = 32;

// Whether most products' right-hand sides start within a row of the previous one's, as the heads
// of a key/value cache stored position by position do.
bool interleaved(std::span<const std::size_t> offsets, std::size_t ldb) {
    std::size_t near = 0;
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        const std::size_t gap = offsets[i] > offsets[i - 1] ? offsets[i] - offsets[i - 1] : offsets[i - 1] - offsets[i];
        if (gap < ldb) ++near;
    }
    return offsets.size() > 1 && 2 * near >= offsets.size();
}

// Asks for `rows` rows of `width` floats, ld apart, ahead of their use.
void prefetchRows(const float* b, std::size_t ld, std::size_t rows, std::size_t width) {
    for (std::size_t r = 0; r < rows; ++r) {
        const float* row = b + r * ld;
        for (std::size_t j = 0; j < width; j += line) __builtin_prefetch(row + j, 0, 2);
    }
}

// Rows of A copied into the layout of a packed A once for all of a product's tasks, depth block
// by depth block as the tasks first need them: a task that needs a block copies the pieces of it
// no other task has taken and waits for those that others are copying. No task waits for a copy of
// all of A before it starts, and the copying falls to whichever threads are ahead.
class SharedRowsOfA {
public:
    // Rows are made ready a row task (rowsPerTask rows) at a time.
    void start(const KernelSet& ks, const Job& job, std::size_t rowsPerTask, float* out) {
        ks_ = &ks;
        job_ = &job;
        a_ = job.a + (job.aOffsets.empty() ? 0 : job.aOffsets[0]);
        out_ = out;
        rowsPerTask_ = rowsPerTask;
        blocks_ = ceilDiv(job.k, gemmDepthBlock);
        tilesPerPiece_ = std::max<std::size_t>(1, pieceFloats / (ks.tileRows * gemmDepthBlock));
        progress_.reset(new Progress[ceilDiv(job.m, rowsPerTask) * blocks_]);
    }
    const float* data() const { return out_; }

    // Depth block p0 of rows [row0, row1), a row task's, is copied once this returns.
    void ready(std::size_t row0, std::size_t row1, std::size_t p0) {
        const Job& job = *job_;
        const std::size_t mr = ks_->tileRows, kc = std::min(gemmDepthBlock, job.k - p0);
        Progress& progress = progress_[row0 / rowsPerTask_ * blocks_ + p0 / gemmDepthBlock];
        const std::size_t tiles = ceilDiv(row1 - row0, mr), pieces = ceilDiv(tiles, tilesPerPiece_);
        if (progress.done.load(std::memory_order_acquire) == pieces) return;
        for (std::size_t piece; (piece = progress.taken.fetch_add(1, std::memory_order_relaxed)) < pieces;) {
            const std::size_t first = row0 + piece * tilesPerPiece_ * mr, last = std::min(row1, first + tilesPerPiece_ * mr);
            for (std::size_t i = first; i < last; i += mr) {
                const std::size_t count = std::min(mr, last - i);
                copyTileOfA(*ks_, job.transA ? a_ + p0 * job.lda + i : a_ + i * job.lda + p0, job.lda, job.transA, kc, count,
                            out_ + p0 * job.m + i * kc, count);
            }
            progress.done.fetch_add(1, std::memory_order_release);
        }
        // The pieces others took are a few microseconds of copying from done.
        waitFor([&] { return progress.done.load(std::memory_order_acquire) == pieces; });
    }

private:
    // Floats copied by one claim: enough to make the claim's cost small beside the copy.
    static constexpr std::size_t pieceFloats = 8192;
    struct alignas(64) Progress {
        std::atomic<std::size_t> taken{0}, done{0};
    };
    const KernelSet* ks_ = nullptr;
    const Job* job_ = nullptr;
    const float* a_ = nullptr;
    float* out_ = nullptr;
    std::size_t rowsPerTask_ = 1, blocks_ = 0, tilesPerPiece_ = 1;
    std::unique_ptr<Progress[]> progress_;
};

void run(const KernelSet& ks, const Job& job) {
    if (job.m == 0 || job.n == 0 || job.count == 0) return;
    if (job.k == 0) return fillWithoutProducts(job);
    const std::size_t nr = ks.panelWidth, mr = ks.tileRows;
    const std::size_t panels = ceilDiv(job.n, nr);
    const PanelRange all{0, panels, job.k, nr};
    const bool few = job.m <= 4;
    const std::size_t rowsPerBlock = few ? job.m : std::min(job.m, rowBlock / mr * mr);
    // Enough tasks to share among the threads, none too small to be worth it: two a thread, so a
    // thread that joins late is made up for, while each task still takes enough panels past the
    // rows of A it reads (more, smaller tasks read A again for fewer panels each).
    const std::size_t threads = computeThreadBudget();
    // The work: the multiply-adds, and reading B, which is what products of few rows wait for.
    const double depthByWidth = static_cast<double>(job.n) * static_cast<double>(job.k);
    const double flops = 2.0 * static_cast<double>(job.m) * depthByWidth + 8.0 * depthByWidth;
    const auto byWork = static_cast<std::size_t>(std::max(1.0, flops / minimumTaskFlops));
    const std::size_t perProduct = std::max<std::size_t>(1, std::min(threads > 1 ? 2 * threads : 1, byWork) / job.count);
    // A right-hand side given as it is is packed by the tasks themselves, a few panels at a
    // time, each task covering all rows: the panels are packed once, used while in cache and
    // never written back to memory.
    const bool packInTasks = job.rawB != nullptr || job.writer != nullptr;
    // Few rows against a B not transposed read B's whole panels where they lie (one pass over
    // B, no copy); only a last partial panel, which the kernels would read past, is packed.
    const bool direct = job.rawB != nullptr && few && !job.transB;
    // Panels packed in tasks over a deep product are packed one depth block at a time, so a task
    // can take enough panels to share one copy of its rows of A among them.
    const bool byDepth = packInTasks && !direct && job.k > gemmDepthBlock;
    // Against a packed A, which needs no copy to share among panels, a task packs each panel of
    // a depth block just before all its rows go past it instead, into a buffer of one panel: the
    // fill is the panel's first touch and the kernels read it from the first-level cache, rather
    // than the panels of a whole block being written out to the second-level cache (or past it)
    // first and read back. A is then read once however many panels a task takes.
    const bool panelByPanel = packInTasks && !direct && job.packedA && !few;
    const std::size_t fullPanels = job.n / nr;
    std::size_t rowsPerTask = packInTasks ? job.m : rowsPerBlock;
    // A packed A needs no copy per task: its rows are split evenly among the threads, each task
    // taking every panel.
    const bool evenRows = job.packedA && !packInTasks && !few;
    if (evenRows) rowsPerTask = ceilDiv(ceilDiv(job.m, mr), ceilDiv(ceilDiv(job.m, rowsPerBlock), threads) * threads) * mr;
    const std::size_t rowTasks = ceilDiv(job.m, rowsPerTask);
    std::size_t columnBlocks = evenRows ? 1 : std::clamp<std::size_t>(ceilDiv(perProduct, rowTasks), 1, panels);
    // Such an A, larger than B, comes from memory: each of its tiles goes past all the task's
    // panels while in the first-level cache, so A is read once and evenly along the way.
    const bool tileOuter = evenRows;
    if (packInTasks && !direct) {
        // A task's packed panels, or, taking panels one by one, its part of C (read and written
        // again at each depth block) stay in the second-level cache; but each column block reads
        // all of A again, so a task taking panels one by one splits the columns only where C is
        // the larger of the two (A, larger, is then read once).
        constexpr std::size_t taskFloats = std::size_t{1} << 16;  // 256 KB per task
        const std::size_t packedDepth = byDepth ? gemmDepthBlock : job.k;
        if (!panelByPanel) {
            columnBlocks = std::clamp<std::size_t>(ceilDiv(panels * packedDepth * nr, taskFloats), columnBlocks, panels);
        } else if (job.n > job.k) {
            columnBlocks = std::clamp<std::size_t>(ceilDiv(job.m * panels * nr, taskFloats), columnBlocks, panels);
        }
    }
    // Few-row products whose transposed right-hand sides interleave in memory (the heads of a
    // cache stored position by position) go column block by column block across the products,
    // so that the pages of a block are read whole, by one head after another, while they are in
    // cache, rather than a slice of every page per head.
    const bool acrossProducts = few && job.rawB != nullptr && job.transB && interleaved(job.bOffsets, job.ldb);
    if (acrossProducts) columnBlocks = ceilDiv(panels, std::max<std::size_t>(1, interleavedColumns / nr));
    const std::size_t panelsPerBlock = ceilDiv(panels, columnBlocks);
    // Column block b's panels, as evenly as they go (13 panels in 4 blocks as 3, 3, 3, 4, not
    // 4, 4, 4, 1, which leaves one of two threads idle for a fifth of the product).
    auto blockPanels = [&](std::size_t block) { return std::pair{block * panels / columnBlocks, (block + 1) * panels / columnBlocks}; };
    const std::size_t tasksPerProduct = rowTasks * columnBlocks;
    // A task that takes many panels past the same rows of A copies a row block of A first, tile
    // by tile and depth by depth, so each kernel reads its rows as one stream instead of one
    // stream per row (or, for A given transposed, instead of a line and often a page per depth
    // step); the kernels for a transposed A read the copy. The sums are the same. A single
    // product's rows split among threads are copied once instead, in the layout of a packed A,
    // and every task reads that copy: the copy then pays for itself over all the product's
    // panels, however few each task takes. How many panels make copying A as given pay depends
    // on how many rows the kernels read at once (KernelSet::copyAPanels).
    const std::size_t copyPanels = job.transA ? packedAPanels : ks.copyAPanels;
    const bool copiesA = !few && panelsPerBlock >= copyPanels && !job.packedA;
    const std::size_t pieces = std::min(threads, std::max<std::size_t>(1, byWork));
    const bool shareA = !few && !job.packedA && panels >= copyPanels && job.count == 1 && columnBlocks > 1 && pieces > 1 &&
                        job.m * job.k <= sharedAFloats;
    const bool packA = copiesA && !shareA;
    SharedRowsOfA sharedA;
    if (shareA) sharedA.start(ks, job, rowsPerTask, packBuffer(job.m * job.k, PackSlot::left));
    const float* packedA = shareA ? sharedA.data() : job.packedA;
    const int t = job.transA || packA || packedA ? 1 : 0;
    // A large C written once and read by nothing soon (the next operation meets it in memory
    // anyway) goes past the caches, sparing the reads that ordinary stores make.
    const bool stream =
        !job.epilogue.finish && !job.accumulate && job.k <= gemmDepthBlock &&
        static_cast<double>(job.m) * static_cast<double>(job.n) * sizeof(float) * static_cast<double>(job.count) >= streamBytes;

    auto runTask = [&](Tile& tile, std::size_t task, std::size_t product, std::size_t taskRow0, std::size_t taskRow1, std::size_t q0,
                       std::size_t q1, std::size_t k0, std::size_t k1, const float* following) {
        const float* a = job.a + (job.aOffsets.empty() ? 0 : job.aOffsets[product]);
        float* c = job.c + product * job.cStride;
        // The task's panels: all of a packed product's, or its own range packed here.
        const float* b = job.panels + product * job.productStride;
        PanelRange range = all;
        const float* source = nullptr;
        // The rows of B two tasks on are asked for while this one's are packed: they lie beside
        // them, so memory is read as one stream that stays ahead of the packing (rows short
        // enough that a few tasks' worth stay in cache).
        if (acrossProducts && task + 2 < job.count * tasksPerProduct && job.k <= gemmDepthBlock) {
            const auto [from, to] = blockPanels((task + 2) / job.count % columnBlocks);
            prefetchRows(job.rawB + job.bOffsets[(task + 2) % job.count] + from * nr * job.ldb, job.ldb,
                         std::min(job.n, to * nr) - from * nr, job.k);
        }
        const std::size_t packedFrom = direct ? std::clamp(fullPanels, q0, q1) : q0;
        if (packInTasks) {
            range = PanelRange{packedFrom, q1 - packedFrom, job.k, nr};
            source = job.rawB ? job.rawB + (job.bOffsets.empty() ? 0 : job.bOffsets[product]) : nullptr;
        }
        auto pack = [&] {
            float* packed = packBuffer(range.size());
            if (job.writer) {
                writePanels(*job.writer, range, q0, q1, packed);
            } else {
                packPanels(ks, source, job.ldb, job.transB, job.n, range, packedFrom, q1, packed);
            }
            b = packed;
        };
        if (packInTasks && !byDepth && !panelByPanel) pack();
        // Panels packed one by one are packed again for each block of the task's rows.
        const std::size_t rowsAtOnce =
            panelByPanel ? ceilDiv(ceilDiv(taskRow1 - taskRow0, ceilDiv(taskRow1 - taskRow0, panelRows)), mr) * mr : rowsPerBlock;
        for (std::size_t p0 = k0; p0 < k1; p0 += gemmDepthBlock) {
            if (byDepth && !panelByPanel) {
                range = range.depthBlock(p0);
                pack();
            }
            if (shareA) sharedA.ready(taskRow0, taskRow1, p0);
            tile.depth = std::min(gemmDepthBlock, job.k - p0);
            tile.accumulate = job.accumulate || p0 > 0;
            tile.rectify = job.epilogue.rectify && p0 + gemmDepthBlock >= job.k;
            tile.stream = stream;
            for (std::size_t row0 = taskRow0; row0 < taskRow1; row0 += rowsAtOnce) {
                const std::size_t row1 = std::min(taskRow1, row0 + rowsAtOnce), rows = row1 - row0;
                float* rowsOfA = nullptr;
                if (packA) {
                    rowsOfA = packBuffer(ceilDiv(rows, mr) * mr * tile.depth, PackSlot::left);
                    for (std::size_t i = row0; i < row1; i += mr)
                        copyTileOfA(ks, job.transA ? a + p0 * job.lda + i : a + i * job.lda + p0, job.lda, job.transA, tile.depth,
                                    std::min(mr, row1 - i), rowsOfA + (i - row0) * tile.depth, mr);
                }
                // A few panels at a time, so that a finishing step meets them still in cache.
                for (std::size_t group = q0; group < q1; group += finishGroup) {
                    const std::size_t groupEnd = std::min(q1, group + finishGroup);
                    if (tileOuter) {
                        for (std::size_t i = row0; i < row1; i += mr) {
                            tile.rows = std::min(mr, row1 - i);
                            tile.lda = tile.rows;
                            tile.rowBias = p0 == 0 && job.epilogue.rowBias ? job.epilogue.rowBias + i : nullptr;
                            tile.a = packedA + p0 * job.m + i * tile.depth;
                            tile.panelStride = tile.depth * nr;
                            tile.depthStride = nr;
                            for (std::size_t q = group; q < groupEnd; ++q) {
                                tile.b = b + range.offset(q, p0);
                                tile.columns = std::min(nr, job.n - q * nr);
                                tile.bias = p0 == 0 && job.epilogue.columnBias ? job.epilogue.columnBias + q * nr : nullptr;
                                tile.c = c + i * job.ldc + q * nr;
                                oneTile(ks, t, tile);
                            }
                        }
                    }
                    for (std::size_t q = group; q < groupEnd && !tileOuter;) {
                        std::size_t width = 1;
                        gemmkernels::TileFunction kernel = nullptr;
                        const bool fromSource = direct && q < fullPanels;
                        if (few) {
                            // As many panels as one kernel takes, short of the group's end (and,
                            // reading B where it lies, of the partial panel).
                            const std::size_t end = fromSource ? std::min(groupEnd, fullPanels) : groupEnd;
                            width = std::min(ks.widePanels[rows], end - q);
                            kernel = ks.wide[t][rows][width];
                        }
                        if (fromSource) {
                            tile.b = source + p0 * job.ldb + q * nr;
                            tile.panelStride = nr;
                            tile.depthStride = job.ldb;
                        } else if (panelByPanel) {
                            const PanelRange panel = PanelRange{q, 1, job.k, nr}.depthBlock(p0);
                            float* packed = packBuffer(panel.size());
                            if (job.writer) {
                                writePanels(*job.writer, panel, q, q + 1, packed);
                            } else {
                                packPanels(ks, source, job.ldb, job.transB, job.n, panel, q, q + 1, packed);
                            }
                            tile.b = packed;
                        } else {
                            tile.b = b + range.offset(q, p0);
                        }
                        if (!fromSource) {
                            tile.panelStride = tile.depth * nr;
                            tile.depthStride = nr;
                        }
                        tile.columns = std::min(width * nr, job.n - q * nr);
                        tile.bias = p0 == 0 && job.epilogue.columnBias ? job.epilogue.columnBias + q * nr : nullptr;
                        // The first tile past a panel would wait for it from memory (weights
                        // larger than the caches): each tile asks for its share of the next.
                        const float* next = !few && !fromSource && !panelByPanel && q + 1 < q1 ? b + range.offset(q + 1, p0)
                                            : q + 1 == q1 && p0 + gemmDepthBlock >= k1 ? following
                                                                                       : nullptr;
                        const std::size_t panelFloats = tile.depth * nr, share = ceilDiv(panelFloats, ceilDiv(rows, mr) * line) * line;
                        for (std::size_t i = row0, n = 0; i < row1; i += mr, ++n) {
                            if (next) {
                                const std::size_t from = n * share, to = std::min(panelFloats, from + share);
                                for (std::size_t f = from; f < to; f += line) __builtin_prefetch(next + f, 0, 3);
                            }
                            tile.rows = std::min(mr, row1 - i);
                            if (packedA) tile.lda = tile.rows;
                            tile.rowBias = p0 == 0 && job.epilogue.rowBias ? job.epilogue.rowBias + i : nullptr;
                            tile.a = packedA      ? packedA + p0 * job.m + i * tile.depth
                                     : rowsOfA    ? rowsOfA + (i - row0) * tile.depth
                                     : job.transA ? a + p0 * job.lda + i
                                                  : a + i * job.lda + p0;
                            tile.c = c + i * job.ldc + q * nr;
                            if (kernel) {
                                kernel(tile);
                            } else {
                                oneTile(ks, t, tile);
                            }
                        }
                        q += width;
                    }
                    if (job.epilogue.finish && p0 + gemmDepthBlock >= job.k) {
                        const std::size_t first = group * nr, count = std::min(groupEnd * nr, job.n) - first;
                        for (std::size_t i = row0; i < row1; ++i) job.epilogue.finish(c + i * job.ldc + first, count, job.epilogue.context);
                    }
                }
            }
        }
    };
    if (job.count == 1 && !few && pieces > 1 && !evenRows && (shareA || job.packedA)) {
        // A single product whose A is one copy for all (shared, or packed once) has its work
        // handed out as items of (stage, chunk of panels), a stage being a row task's depth
        // block. Each piece owns a range of chunks and goes through its items stage by stage, so
        // that its part of C stays in its caches while all pieces share each block of A. A piece
        // done with its own items takes over another's untaken ones, a chunk at a time through
        // the blocks left, so that a thread that runs slower or joins late holds the product up
        // little. A chunk's depth blocks are summed in order: an item waits for its chunk's
        // previous one. Panels not packed yet are packed by the item that uses them.
        const std::size_t chunks = packInTasks ? columnBlocks : std::min(panels, 2 * pieces), blocks = ceilDiv(job.k, gemmDepthBlock);
        const std::size_t stages = rowTasks * blocks, items = stages * chunks, owned = ceilDiv(chunks, pieces);
        struct alignas(64) ChunkProgress {
            std::atomic<std::size_t> blocks{0};
        };
        std::unique_ptr<ChunkProgress[]> progress(new ChunkProgress[rowTasks * chunks]);
        std::unique_ptr<std::atomic<bool>[]> taken(new std::atomic<bool>[items]());
        auto claim = [&](std::size_t item) {
            return !taken[item].load(std::memory_order_relaxed) && !taken[item].exchange(true, std::memory_order_acq_rel);
        };
        // An item's first panel, asked for while the item before it runs.
        auto chunkPanels = [&](std::size_t chunk) { return std::pair{chunk * panels / chunks, (chunk + 1) * panels / chunks}; };
        auto firstPanel = [&](std::size_t item) {
            if (item >= items || packInTasks) return static_cast<const float*>(nullptr);
            return job.panels + all.offset(chunkPanels(item % chunks).first, item / chunks % blocks * gemmDepthBlock);
        };
        auto process = [&](Tile& tile, std::size_t item, std::size_t following) {
            const std::size_t rowTask = item / (blocks * chunks), block = item / chunks % blocks, chunk = item % chunks;
            ChunkProgress& done = progress[rowTask * chunks + chunk];
            waitFor([&] { return done.blocks.load(std::memory_order_acquire) >= block; });
            const std::size_t row0 = rowTask * rowsPerTask;
            const auto [q0, q1] = chunkPanels(chunk);
            runTask(tile, item, 0, row0, std::min(job.m, row0 + rowsPerTask), q0, q1, block * gemmDepthBlock,
                    std::min(job.k, (block + 1) * gemmDepthBlock), firstPanel(following));
            done.blocks.store(block + 1, std::memory_order_release);
        };
        parallelFor(pieces, 1, [&](std::size_t piece, std::size_t) {
            Tile tile;
            tile.lda = mr;
            tile.ldc = job.ldc;
            const std::size_t first = std::min(chunks, piece * owned), last = std::min(chunks, first + owned);
            for (std::size_t stage = 0; stage < stages && first < last; ++stage) {
                for (std::size_t chunk = first; chunk < last; ++chunk) {
                    const std::size_t item = stage * chunks + chunk;
                    if (claim(item)) process(tile, item, chunk + 1 < last ? item + 1 : (stage + 1) * chunks + first);
                }
            }
            // The lowest block's untaken item, from the end of the others' ranges, and then the
            // same chunk's following blocks while they stay untaken.
            for (;;) {
                std::size_t item = items;
                for (std::size_t stage = 0; stage < stages && item == items; ++stage) {
                    for (std::size_t chunk = chunks; chunk-- > 0;) {
                        if (claim(stage * chunks + chunk)) {
                            item = stage * chunks + chunk;
                            break;
                        }
                    }
                }
                if (item == items) break;
                for (;;) {
                    const std::size_t following = item + chunks;
                    const bool more = following < items && following / (blocks * chunks) == item / (blocks * chunks);
                    process(tile, item, more ? following : items);
                    if (!more || !claim(following)) break;
                    item = following;
                }
            }
            if (stream) ks.fence();
        });
        return;
    }
    parallelFor(job.count * tasksPerProduct, 1, [&](std::size_t begin, std::size_t end) {
        Tile tile;
        tile.lda = packA || packedA ? mr : job.lda;
        tile.ldc = job.ldc;
        for (std::size_t task = begin; task < end; ++task) {
            const std::size_t product = acrossProducts ? task % job.count : task / tasksPerProduct;
            const std::size_t within = acrossProducts ? task / job.count : task % tasksPerProduct;
            const std::size_t taskRow0 = within / columnBlocks * rowsPerTask, taskRow1 = std::min(job.m, taskRow0 + rowsPerTask);
            const auto [q0, q1] = blockPanels(within % columnBlocks);
            runTask(tile, task, product, taskRow0, taskRow1, q0, q1, 0, job.k, nullptr);
        }
        if (stream) ks.fence();
    });
}

// Packs the right-hand operands of `count` products into the calling thread's buffer.
const float* packAll(const KernelSet& ks, std::size_t k, std::size_t n, const float* b, std::size_t ldb, bool transposed,
                     std::span<const std::size_t> bOffsets, std::size_t count) {
    const std::size_t nr = ks.panelWidth, panels = ceilDiv(n, nr);
    const PanelRange all{0, panels, k, nr};
    const std::size_t productStride = all.size();
    float* out = packBuffer(productStride * count);
    parallelFor(panels * count, packGrain(k, nr), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t product = i / panels, q = i % panels;
            const float* source = b + (bOffsets.empty() ? 0 : bOffsets[product]);
            packPanels(ks, source, ldb, transposed, n, all, q, q + 1, out + product * productStride);
        }
    });
    return out;
}

// Whether a written right-hand operand of `panels` panels against m rows is written whole first.
// As for a B given whole: tasks write their own panels unless many rows share few panels. Against
// an A packed once, which tasks read without copying, two panels a thread are enough.
bool writesFirst(std::size_t m, std::size_t panels, bool packedA) {
    return m > rowBlock && panels < (packedA ? 2 : 4) * computeThreadBudget();
}

// Packs the panels of all of a written right-hand operand into the calling thread's buffer.
const float* writeAll(const KernelSet& ks, const MatrixWriter& writer) {
    const std::size_t panels = ceilDiv(writer.n, ks.panelWidth);
    const PanelRange all{0, panels, writer.k, ks.panelWidth};
    float* out = packBuffer(all.size());
    parallelFor(panels, packGrain(writer.k, ks.panelWidth),
                [&](std::size_t begin, std::size_t end) { writePanels(writer, all, begin, end, out); });
    return out;
}

}  // namespace

PackedMatrix::PackedMatrix(const float* b, std::size_t k, std::size_t n, std::size_t ldb, bool transposed) : k_(k), n_(n) {
    const KernelSet& ks = kernels();
    panelWidth_ = ks.panelWidth;
    const std::size_t panels = ceilDiv(n, panelWidth_);
    const PanelRange all{0, panels, k, panelWidth_};
    const std::size_t count = all.size();
    bytes_ = count * sizeof(float);
    data_ = std::shared_ptr<float>(allocateFloats(count), AlignedFree{});
    float* out = data_.get();
    parallelFor(panels, packGrain(k, panelWidth_),
                [&](std::size_t begin, std::size_t end) { packPanels(ks, b, ldb, transposed, n, all, begin, end, out); });
}

void gemm(bool transA, std::size_t m, const float* a, std::size_t lda, const PackedMatrix& b, float* c, std::size_t ldc,
          const GemmEpilogue& epilogue, bool accumulate) {
    Job job = productJob(transA, m, b.columns(), b.rows(), a, lda, c, ldc, epilogue, accumulate);
    job.panels = b.data();
    run(kernels(), job);
}

// A packed left-hand operand: for each depth block, every tile of mr rows in turn, each as the
// block's depths of mr values (what run copies a row block of A into); a last, shorter tile has
// as many values per depth as it has rows, so the copy is no larger than A.
PackedLeftMatrix::PackedLeftMatrix(const float* a, std::size_t m, std::size_t k, std::size_t lda)
    : PackedLeftMatrix(m, k, nullptr, nullptr) {
    pack(a, lda, nullptr, nullptr);
}

PackedLeftMatrix::PackedLeftMatrix(std::size_t m, std::size_t k,
                                   void (*rows)(const void* context, std::size_t first, std::size_t count, float* out), const void* context)
    : m_(m), k_(k) {
    const KernelSet& ks = kernels();
    tileRows_ = ks.tileRows;
    bytes_ = m * k * sizeof(float);
    data_ = std::shared_ptr<float>(allocateFloats(m * k), AlignedFree{});
    if (rows) pack(nullptr, 0, rows, context);
}

// From A where it lies (lda apart), or from rows a tile at a time.
void PackedLeftMatrix::pack(const float* a, std::size_t lda, void (*rows)(const void*, std::size_t, std::size_t, float*),
                            const void* context) {
    const KernelSet& ks = kernels();
    const std::size_t m = m_, k = k_, mr = tileRows_;
    float* out = data_.get();
    parallelFor(ceilDiv(m, mr), packGrain(k, mr), [&](std::size_t begin, std::size_t end) {
        std::vector<float> given(rows ? mr * k : 0);
        for (std::size_t tile = begin; tile < end; ++tile) {
            const std::size_t i = tile * mr, count = std::min(mr, m - i);
            if (rows) rows(context, i, count, given.data());
            packRowsOfA(ks, rows ? given.data() : a + i * lda, rows ? k : lda, false, m, k, i, count, out);
        }
    });
}

void PackedLeftMatrix::unpack(float* a) const {
    for (std::size_t i = 0; i < m_; ++i) {
        const std::size_t first = i / tileRows_ * tileRows_, rows = std::min(tileRows_, m_ - first);
        for (std::size_t p = 0; p < k_; ++p) {
            const std::size_t k0 = p / gemmDepthBlock * gemmDepthBlock, kc = std::min(gemmDepthBlock, k_ - k0);
            a[i * k_ + p] = data_.get()[k0 * m_ + first * kc + (p - k0) * rows + (i - first)];
        }
    }
}

namespace {

// C = A·B over a packed A, for B given (b, ldb) or written by the caller (writer).
void multiplyPackedLeft(const PackedLeftMatrix& a, std::size_t n, const float* b, std::size_t ldb, const MatrixWriter* writer, float* c,
                        std::size_t ldc, const GemmEpilogue& epilogue) {
    const KernelSet& ks = kernels();
    const std::size_t m = a.rows(), k = a.columns();
    if (a.tileRows() != ks.tileRows) {
        // Packed for other kernels (the instruction set was changed since): the plain product
        // over A laid out again.
        std::unique_ptr<float, AlignedFree> plain(allocateFloats(m * k));
        a.unpack(plain.get());
        if (writer) return gemm(false, m, plain.get(), k, *writer, c, ldc, epilogue);
        return gemm(false, false, m, n, k, plain.get(), k, b, ldb, 0.0f, c, ldc, epilogue);
    }
    Job job = productJob(false, m, n, k, nullptr, k, c, ldc, epilogue, false);
    if (m == 0 || n == 0) return;
    job.packedA = a.data();
    // Tasks pack their own panels of B, each task taking all rows, unless A is the larger
    // operand: then B is packed first and the tasks share it, so that A is read once. A written
    // B (a convolution's columns, often as large as its weight) is written whole first only
    // where it would be against A given whole, so the product takes no more memory than that.
    const std::size_t panels = ceilDiv(n, ks.panelWidth);
    if (k > 0 && (writer ? writesFirst(m, panels, true) : panels * ks.panelWidth <= m)) {
        job.panels = writer ? writeAll(ks, *writer) : packAll(ks, k, n, b, ldb, false, {}, 1);
    } else {
        job.rawB = b;
        job.ldb = ldb;
        job.writer = writer;
    }
    run(ks, job);
}

}  // namespace

void gemm(const PackedLeftMatrix& a, std::size_t n, const float* b, std::size_t ldb, float* c, std::size_t ldc,
          const GemmEpilogue& epilogue) {
    multiplyPackedLeft(a, n, b, ldb, nullptr, c, ldc, epilogue);
}

void gemm(const PackedLeftMatrix& a, const MatrixWriter& b, float* c, std::size_t ldc, const GemmEpilogue& epilogue) {
    if (b.k != a.columns())
        throw std::invalid_argument("gemm: B has " + std::to_string(b.k) + " rows, A " + std::to_string(a.columns()) + " columns");
    multiplyPackedLeft(a, b.n, nullptr, 0, &b, c, ldc, epilogue);
}

void gemm(bool transA, std::size_t m, const float* a, std::size_t lda, const MatrixWriter& b, float* c, std::size_t ldc,
          const GemmEpilogue& epilogue) {
    const KernelSet& ks = kernels();
    Job job = productJob(transA, m, b.n, b.k, a, lda, c, ldc, epilogue, false);
    if (m == 0 || b.n == 0) return;
    if (!writesFirst(m, ceilDiv(b.n, ks.panelWidth), false)) {
        job.writer = &b;
    } else if (b.k > 0) {
        job.panels = writeAll(ks, b);
    }
    run(ks, job);
}

namespace {

void multiply(bool transA, bool transB, std::size_t m, std::size_t n, std::size_t k, const float* a, std::size_t lda,
              std::span<const std::size_t> aOffsets, const float* b, std::size_t ldb, std::span<const std::size_t> bOffsets, float* c,
              std::size_t ldc, std::size_t cStride, bool accumulate, const GemmEpilogue& epilogue) {
    const KernelSet& ks = kernels();
    Job job = productJob(transA, m, n, k, a, lda, c, ldc, epilogue, accumulate);
    job.count = std::max(aOffsets.size(), std::size_t{1});
    job.aOffsets = aOffsets;
    job.cStride = cStride;
    if (m == 0 || n == 0) return;
    // Batches of many rows, and single products with more rows than the panels can keep the
    // threads busy with, have their right-hand sides packed first, so no task packs the same
    // panels again.
    const std::size_t panels = ceilDiv(n, ks.panelWidth);
    if (m <= rowBlock || (job.count == 1 && panels >= 4 * computeThreadBudget())) {
        job.rawB = b;
        job.bOffsets = bOffsets;
        job.ldb = ldb;
        job.transB = transB;
    } else if (k > 0) {
        job.panels = packAll(ks, k, n, b, ldb, transB, bOffsets, job.count);
        job.productStride = panels * k * ks.panelWidth;
    }
    run(ks, job);
}

}  // namespace

void gemm(bool transA, bool transB, std::size_t m, std::size_t n, std::size_t k, const float* a, std::size_t lda, const float* b,
          std::size_t ldb, float beta, float* c, std::size_t ldc, const GemmEpilogue& epilogue) {
    if (beta != 0.0f && beta != 1.0f) {
        for (std::size_t i = 0; i < m; ++i) {
            for (std::size_t j = 0; j < n; ++j) c[i * ldc + j] *= beta;
        }
    }
    multiply(transA, transB, m, n, k, a, lda, {}, b, ldb, {}, c, ldc, 0, beta != 0.0f, epilogue);
}

void gemmBatched(bool transA, bool transB, std::size_t m, std::size_t n, std::size_t k, const float* a, std::size_t lda,
                 std::span<const std::size_t> aOffsets, const float* b, std::size_t ldb, std::span<const std::size_t> bOffsets, float* c,
                 std::size_t ldc, std::size_t cStride) {
    multiply(transA, transB, m, n, k, a, lda, aOffsets, b, ldb, bOffsets, c, ldc, cStride, false, {});
}

namespace {

// OpenBLAS starts a thread per processor while it is loaded; they spin for about a tenth of a
// second against the compute threads and then stay for the life of the process. It does only
// dgemm here, on one thread: unless the environment names a number of threads for it, it is set
// to one and its threads are stopped before the program starts (the executable's initialisers
// run right after the libraries'). The variable cannot be set earlier: the C library takes the
// environment the program was given after a preinit function has run.
[[maybe_unused]] const bool openBlasOnOneThread = [] {
    if (std::getenv("OPENBLAS_NUM_THREADS") != nullptr || std::getenv("GOTO_NUM_THREADS") != nullptr) return false;
    openblas_set_num_threads(1);
    blas_thread_shutdown_();
    return true;
}();

}  // namespace

void gemm(bool transA, bool transB, std::size_t m, std::size_t n, std::size_t k, const double* a, std::size_t lda, const double* b,
          std::size_t ldb, double beta, double* c, std::size_t ldc) {
    auto dim = [](std::size_t v) { return static_cast<blasint>(v); };
    cblas_dgemm(CblasRowMajor, transA ? CblasTrans : CblasNoTrans, transB ? CblasTrans : CblasNoTrans, dim(m), dim(n), dim(k), 1.0, a,
                dim(lda), b, dim(ldb), beta, c, dim(ldc));
}

}  // namespace platform::dsp
