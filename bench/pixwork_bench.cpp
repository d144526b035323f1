// Throughput of the pixwork effects on full-HD and 4K pictures.
//
// Buffer and bitmap effects report bytes per second beside a plain memcpy
// of the same buffer, the memory-bandwidth bound; at the end a table gives
// each effect's throughput as a fraction of that bound.  The effects of the
// second table report pixels per second.
//
//   pixwork_bench [--benchmark_filter=REGEX] [--benchmark_format=json]
#include "pixwork.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Size {
    int w, h;
    std::string Name() const { return std::to_string(w) + "x" + std::to_string(h); }
};

const Size kSizes[] = {{1920, 1080}, {3840, 2160}};

int64_t Stride24(int64_t w) { return 3 * w + w % 4; }

struct BitmapDeleter {
    void operator()(HBITMAP__* b) const { DeleteObject(b); }
};
using Bitmap = std::unique_ptr<HBITMAP__, BitmapDeleter>;

// A photo-like picture: smooth gradients with a little noise, so neither
// flat areas nor pure noise dominate.
Bitmap Photo(int w, int h, unsigned seed = 1)
{
    Bitmap b(PXW_create_DIB_24(w, h, nullptr));
    BITMAP bm;
    GetObjectA(b.get(), sizeof bm, &bm);
    std::mt19937 rng(seed);
    BYTE* bits = static_cast<BYTE*>(bm.bmBits);
    for (int y = 0; y < h; ++y) {
        BYTE* p = bits + int64_t(y) * bm.bmWidthBytes;
        for (int x = 0; x < w; ++x, p += 3) {
            const unsigned n = rng() & 7;
            p[0] = BYTE((x * 255 / w + n) & 0xFF);
            p[1] = BYTE((y * 255 / h + n) & 0xFF);
            p[2] = BYTE(((x + y) * 127 / (w + h) + 64 + n) & 0xFF);
        }
    }
    return b;
}

Bitmap Flat(int w, int h)
{
    Bitmap b(PXW_create_DIB_24(w, h, nullptr));
    BITMAP bm;
    GetObjectA(b.get(), sizeof bm, &bm);
    std::memset(bm.bmBits, 0x80, size_t(bm.bmWidthBytes) * h);
    return b;
}

std::vector<BYTE> Buffer(const Size& s, BYTE seed)
{
    std::vector<BYTE> v(size_t(Stride24(s.w) * s.h));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = BYTE(i * 7 + seed);
    return v;
}

void SetBytes(benchmark::State& st, int64_t perIteration)
{
    st.SetBytesProcessed(int64_t(st.iterations()) * perIteration);
}

void SetPixels(benchmark::State& st, int64_t perIteration)
{
    st.counters["pixels_per_second"] =
        benchmark::Counter(double(st.iterations()) * double(perIteration),
                           benchmark::Counter::kIsRate);
}

// ---- Memory-bound table: bytes per second against memcpy ----

void Memcpy(benchmark::State& st, Size s)
{
    auto a = Buffer(s, 1), b = Buffer(s, 2);
    for (auto _ : st) {
        std::memcpy(a.data(), b.data(), a.size());
        benchmark::ClobberMemory();
    }
    SetBytes(st, int64_t(a.size()));
}

void FadeBuffer24(benchmark::State& st, Size s)
{
    auto a = Buffer(s, 1), b = Buffer(s, 2);
    for (auto _ : st) {
        PXW_FadeBuffer24(a.data(), b.data(), s.w, s.h, 40);
        benchmark::ClobberMemory();
    }
    SetBytes(st, int64_t(a.size()));
}

void FadeBitmap(benchmark::State& st, Size s)
{
    Bitmap a = Photo(s.w, s.h, 1), b = Photo(s.w, s.h, 2);
    for (auto _ : st)
        PXW_FadeBitmap(a.get(), b.get(), 40);
    SetBytes(st, Stride24(s.w) * s.h);
}

void GrayScale(benchmark::State& st, Size s)
{
    Bitmap a = Photo(s.w, s.h);
    for (auto _ : st)
        PXW_BitmapToGrayScale(a.get());
    SetBytes(st, Stride24(s.w) * s.h);
}

void FadeBufferColor24(benchmark::State& st, Size s)
{
    auto a = Buffer(s, 1);
    for (auto _ : st) {
        PXW_FadeBufferColor24(a.data(), s.w, s.h, 0x00336699, 70);
        benchmark::ClobberMemory();
    }
    SetBytes(st, int64_t(a.size()));
}

void FadeBufferColor16(benchmark::State& st, Size s)
{
    std::vector<WORD> a(size_t(s.w) * s.h);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = WORD(i * 13);
    for (auto _ : st) {
        PXW_FadeBufferColor16(a.data(), s.w, s.h, 0x00336699, 70);
        benchmark::ClobberMemory();
    }
    SetBytes(st, int64_t(a.size() * 2));
}

// ---- Pixel table ----

void Blur(benchmark::State& st, Size s, int passes, bool photo)
{
    Bitmap a = photo ? Photo(s.w, s.h) : Flat(s.w, s.h);
    for (auto _ : st)
        PXW_CreateBitmapBlure(a.get(), 0, passes);
    SetPixels(st, int64_t(s.w) * s.h * passes);
}

void Resize(benchmark::State& st, Size from, Size to)
{
    Bitmap a = Photo(from.w, from.h);
    for (auto _ : st) {
        HBITMAP r = PXW_ResizeImage(a.get(), to.w, to.h);
        benchmark::DoNotOptimize(r);
        DeleteObject(r);
    }
    SetPixels(st, int64_t(to.w) * to.h);
}

// The packed-buffer resize: its result comes from operator new, not
// cleared, so beside PXW_ResizeImage it shows what the new bitmap's
// clearing costs.
void ResizeData(benchmark::State& st, Size from, Size to)
{
    std::vector<BYTE> source(size_t(3) * from.w * from.h);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = BYTE(i * 7 + i / 4096);
    for (auto _ : st) {
        BYTE* out = nullptr;
        PXW_ReSizeData(source.data(), from.w, from.h, to.w, to.h, &out);
        benchmark::DoNotOptimize(out);
        delete[] out;
    }
    SetPixels(st, int64_t(to.w) * to.h);
}

// A new, cleared bitmap made and freed: the floor under PXW_ResizeImage.
void EmptyBitmap(benchmark::State& st, Size s)
{
    for (auto _ : st) {
        HBITMAP b = PXW_create_DIB_24(s.w, s.h, nullptr);
        benchmark::DoNotOptimize(b);
        DeleteObject(b);
    }
    SetPixels(st, int64_t(s.w) * s.h);
}

void Mix24(benchmark::State& st, Size s, bool masked)
{
    auto t = Buffer(s, 1), src = Buffer(s, 2), mask = Buffer(s, 3);
    for (auto _ : st) {
        PXW_MixBitmap24(t.data(), 0, 0, s.w, s.h, s.w, s.h, src.data(),
                        masked ? mask.data() : nullptr, s.w, s.h, 0x00FF00FF);
        benchmark::ClobberMemory();
    }
    SetPixels(st, int64_t(s.w) * s.h);
}

void WaterMark(benchmark::State& st, Size s)
{
    Bitmap t = Photo(s.w, s.h, 1), m = Photo(s.w, s.h, 2);
    for (auto _ : st)
        PXW_AddWaterMark(t.get(), m.get(), 0);
    SetPixels(st, int64_t(s.w) * s.h);
}

// Collects bytes per second so the ratio table can follow the usual output.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end() && r.run_type == Run::RT_Iteration)
                rates_[r.benchmark_name()] = it->second.value;
        }
    }

    void PrintRatios() const
    {
        std::printf("\nThroughput as a fraction of memcpy of the same buffer:\n");
        for (const auto& [name, rate] : rates_) {
            const auto slash = name.find('/');
            if (name.compare(0, slash, "memcpy") == 0)
                continue;
            auto bound = rates_.find("memcpy" + name.substr(slash));
            if (bound != rates_.end() && bound->second > 0)
                std::printf("  %-32s %6.3f\n", name.c_str(), rate / bound->second);
        }
    }

private:
    std::map<std::string, double> rates_;
};

void RegisterAll()
{
    for (const Size& s : kSizes) {
        const std::string n = "/" + s.Name();
        benchmark::RegisterBenchmark(("memcpy" + n).c_str(), Memcpy, s);
        benchmark::RegisterBenchmark(("PXW_FadeBuffer24" + n).c_str(), FadeBuffer24, s);
        benchmark::RegisterBenchmark(("PXW_FadeBitmap" + n).c_str(), FadeBitmap, s);
        benchmark::RegisterBenchmark(("PXW_BitmapToGrayScale" + n).c_str(), GrayScale, s);
        benchmark::RegisterBenchmark(("PXW_FadeBufferColor24" + n).c_str(), FadeBufferColor24, s);
        benchmark::RegisterBenchmark(("PXW_FadeBufferColor16" + n).c_str(), FadeBufferColor16, s);
    }
    for (const Size& s : kSizes) {
        const std::string n = "/" + s.Name();
        for (int passes : {1, 5}) {
            const std::string p = "/passes:" + std::to_string(passes);
            benchmark::RegisterBenchmark(("PXW_CreateBitmapBlure/photo" + n + p).c_str(), Blur, s,
                                         passes, true);
            benchmark::RegisterBenchmark(("PXW_CreateBitmapBlure/flat" + n + p).c_str(), Blur, s,
                                         passes, false);
        }
        benchmark::RegisterBenchmark(("PXW_MixBitmap24/mask" + n).c_str(), Mix24, s, true);
        benchmark::RegisterBenchmark(("PXW_MixBitmap24/colour" + n).c_str(), Mix24, s, false);
        benchmark::RegisterBenchmark(("PXW_AddWaterMark" + n).c_str(), WaterMark, s);
    }
    const Size resizes[][2] = {{{3840, 2160}, {1280, 720}}, {{640, 360}, {1920, 1080}}};
    for (const auto& [from, to] : resizes) {
        const std::string n = "/" + from.Name() + "->" + to.Name();
        benchmark::RegisterBenchmark(("PXW_ResizeImage" + n).c_str(), Resize, from, to);
        benchmark::RegisterBenchmark(("PXW_ReSizeData" + n).c_str(), ResizeData, from, to);
        benchmark::RegisterBenchmark(("PXW_create_DIB_24/empty/" + to.Name()).c_str(), EmptyBitmap,
                                     to);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A JSON or CSV request goes to the library's own reporter unchanged.
    // (Initialize consumes the flag, so look before it.)
    bool plain = true;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0 &&
            std::strcmp(argv[i] + 19, "console") != 0)
            plain = false;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RegisterAll();
    if (!plain) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintRatios();
    }
    benchmark::Shutdown();
    return 0;
}
