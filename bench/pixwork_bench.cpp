// Steady and first-call cost of every pixwork export that works on a
// picture, at 1080p and 4K.
//
// Each export is benchmarked on its own pictures, made once and reused, as
// Google Benchmark does (the steady cost).  A summary table then gives, per
// export and size:
//   - its CPU time as a multiple of memcpy's CPU time over the bytes it must
//     read and write (memcpy of the picture moves 2 picture sizes, so a
//     cross-fade of two pictures, 3 sizes, is measured against 1.5 memcpys;
//     a resize against one memcpy of its output);
//   - its first call: the same export made on fresh pictures in a fresh
//     process (this program run again with --first-call), one call timed,
//     best of --first-call-runs processes, with the page faults that call
//     took and its wall time.
// Beside the exports, the floor of shrinking to a third: reading alone the
// source rows it takes, against the same memcpy as the shrinking.
// The other times are CPU times of the calling thread: they include the
// kernel's time for page faults, and hold better than wall time on a busy
// machine.
//
//   pixwork_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N]
//                 [--first-call-runs=N] [--benchmark_format=json]
//   pixwork_bench --first-call=NAME     one call of case NAME, printed as
//                                       "cpu_ms wall_ms minor_faults"
#include "pixwork.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

struct Size {
    int w, h;
    std::string Name() const { return std::to_string(w) + "x" + std::to_string(h); }
    Size Third() const { return {w / 3, h / 3}; }
};

const Size kSizes[] = {{1920, 1080}, {3840, 2160}};

int64_t Stride24(int64_t w)
{
    return 3 * w + w % 4;
}
int64_t Bytes24(Size s)
{
    return Stride24(s.w) * s.h;
}

struct BitmapDeleter {
    void operator()(HBITMAP__* b) const { DeleteObject(b); }
};
// Pictures are shared between a case's maker and the calls it returns.
using SharedBitmap = std::shared_ptr<HBITMAP__>;
using Buffer = std::shared_ptr<std::vector<BYTE>>;

BYTE* BitsOf(HBITMAP b)
{
    BITMAP bm;
    GetObjectA(b, sizeof bm, &bm);
    return static_cast<BYTE*>(bm.bmBits);
}

// A photo-like picture: smooth gradients with a little noise, so neither
// flat areas nor pure noise dominate.
void PaintPhoto(BYTE* bits, Size s, int64_t stride, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int y = 0; y < s.h; ++y) {
        BYTE* p = bits + y * stride;
        for (int x = 0; x < s.w; ++x, p += 3) {
            const unsigned n = rng() & 7;
            p[0] = BYTE((x * 255 / s.w + n) & 0xFF);
            p[1] = BYTE((y * 255 / s.h + n) & 0xFF);
            p[2] = BYTE(((x + y) * 127 / (s.w + s.h) + 64 + n) & 0xFF);
        }
    }
}

SharedBitmap Photo(Size s, unsigned seed = 1)
{
    SharedBitmap b(PXW_create_DIB_24(s.w, s.h, nullptr), BitmapDeleter());
    PaintPhoto(BitsOf(b.get()), s, Stride24(s.w), seed);
    return b;
}

SharedBitmap Flat(Size s)
{
    SharedBitmap b(PXW_create_DIB_24(s.w, s.h, nullptr), BitmapDeleter());
    std::memset(BitsOf(b.get()), 0x80, size_t(Bytes24(s)));
    return b;
}

Buffer PhotoBuffer(Size s, unsigned seed)
{
    auto v = std::make_shared<std::vector<BYTE>>(size_t(Bytes24(s)));
    PaintPhoto(v->data(), s, Stride24(s.w), seed);
    return v;
}

// Every byte of `count` rows of `rowBytes`, `step` apart, read and ORed
// together: eight words at a time into as many lanes, which the compiler
// loads as vectors.
uint64_t OrOfRows(const BYTE* first, size_t rowBytes, size_t step, size_t count)
{
    uint64_t lanes[8] = {};
    for (size_t r = 0; r < count; ++r) {
        const BYTE* p = first + r * step;
        for (size_t i = 0; i + 64 <= rowBytes; i += 64)
            for (size_t k = 0; k < 8; ++k) {
                uint64_t word;
                std::memcpy(&word, p + i + 8 * k, 8);
                lanes[k] |= word;
            }
    }
    uint64_t all = 0;
    for (uint64_t lane : lanes)
        all |= lane;
    return all;
}

// ---- The cases ----

// One call of an export on pictures made for it.
using Call = std::function<void()>;

struct Case {
    std::string name; // export/variant/size
    Size bound;       // the memcpy the case is measured against...
    double memcpys;   // ...and how many of them its bytes make
    std::function<Call()> make;
};

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (const Size& s : kSizes) {
        const std::string n = "/" + s.Name();
        auto add = [&](const std::string& name, double memcpys, std::function<Call()> make) {
            cases.push_back({name + n, s, memcpys, std::move(make)});
        };
        add("memcpy", 1, [s] {
            auto a = PhotoBuffer(s, 1), b = PhotoBuffer(s, 2);
            return [a, b] {
                std::memcpy(a->data(), b->data(), a->size());
                benchmark::ClobberMemory();
            };
        });
        using Filter = void(PXW_CALL*)(HBITMAP);
        const std::pair<const char*, Filter> filters[] = {{"PXW_BitmapToGrayScale", PXW_BitmapToGrayScale},
                                                          {"PXW_BitmapToRed", PXW_BitmapToRed},
                                                          {"PXW_BitmapToGreen", PXW_BitmapToGreen},
                                                          {"PXW_BitmapToBlue", PXW_BitmapToBlue}};
        for (const auto& [name, filter] : filters)
            add(name, 1, [s, filter = filter] {
                auto a = Photo(s);
                return [a, filter] { filter(a.get()); };
            });
        // Reading two pictures and writing one: 1.5 memcpys.
        add("PXW_FadeBuffer24", 1.5, [s] {
            auto a = PhotoBuffer(s, 1), b = PhotoBuffer(s, 2);
            return [a, b, s] {
                PXW_FadeBuffer24(a->data(), b->data(), s.w, s.h, 40);
                benchmark::ClobberMemory();
            };
        });
        add("PXW_FadeBitmap", 1.5, [s] {
            auto a = Photo(s, 1), b = Photo(s, 2);
            return [a, b] { PXW_FadeBitmap(a.get(), b.get(), 40); };
        });
        add("PXW_FadeBufferArea24", 1.5, [s] {
            auto a = PhotoBuffer(s, 1), b = PhotoBuffer(s, 2);
            return [a, b, s] {
                RECT tr{0, 0, s.w, s.h}, sr{0, 0, s.w, s.h};
                const SIZE size{s.w, s.h};
                PXW_FadeBufferArea24(a->data(), b->data(), &tr, &sr, &size, &size, 40);
                benchmark::ClobberMemory();
            };
        });
        add("PXW_FadeBitmapArea24", 1.5, [s] {
            auto a = Photo(s, 1), b = Photo(s, 2);
            return
                [a, b, s] { PXW_FadeBitmapArea24(a.get(), 0, 0, s.w, s.h, 0, 0, b.get(), 0, 0, s.w, s.h, 0, 0, 40); };
        });
        add("PXW_FadeBufferColor24", 1, [s] {
            auto a = PhotoBuffer(s, 1);
            return [a, s] {
                PXW_FadeBufferColor24(a->data(), s.w, s.h, 0x00336699, 70);
                benchmark::ClobberMemory();
            };
        });
        // 2 bytes a pixel instead of about 3.
        add("PXW_FadeBufferColor16", double(2 * s.w) / double(Stride24(s.w)), [s] {
            auto a = std::make_shared<std::vector<WORD>>(size_t(s.w) * s.h);
            for (size_t i = 0; i < a->size(); ++i)
                (*a)[i] = WORD(i * 13);
            return [a, s] {
                PXW_FadeBufferColor16(a->data(), s.w, s.h, 0x00336699, 70);
                benchmark::ClobberMemory();
            };
        });
        for (const auto& [variant, passes, photo] :
             {std::tuple{"/photo", 1, true}, std::tuple{"/flat", 1, false}, std::tuple{"/photo/passes:5", 5, true}})
            add(std::string("PXW_CreateBitmapBlure") + variant, passes, [s, passes = passes, photo = photo] {
                auto a = photo ? Photo(s) : Flat(s);
                return [a, passes] { PXW_CreateBitmapBlure(a.get(), 0, passes); };
            });
        add("PXW_DrawTransparent", 1, [s] {
            auto t = Photo(s, 1), src = Photo(s, 2);
            return [t, src] { PXW_DrawTransparent(t.get(), src.get(), 0, 0, 0x00FF00FF); };
        });
        // Reading target, source and mask and writing the target: 2 memcpys.
        add("PXW_MixBitmap24/mask", 2, [s] {
            auto t = PhotoBuffer(s, 1), src = PhotoBuffer(s, 2), mask = PhotoBuffer(s, 3);
            return [t, src, mask, s] {
                PXW_MixBitmap24(t->data(), 0, 0, s.w, s.h, s.w, s.h, src->data(), mask->data(), s.w, s.h, 0x00FF00FF);
                benchmark::ClobberMemory();
            };
        });
        add("PXW_MixBitmap24/colour", 1, [s] {
            auto t = PhotoBuffer(s, 1), src = PhotoBuffer(s, 2);
            return [t, src, s] {
                PXW_MixBitmap24(t->data(), 0, 0, s.w, s.h, s.w, s.h, src->data(), nullptr, s.w, s.h, 0x00FF00FF);
                benchmark::ClobberMemory();
            };
        });
        add("PXW_MixBitmap/mask", 2, [s] {
            auto t = Photo(s, 1), src = Photo(s, 2), mask = Photo(s, 3);
            return [t, src, mask] { PXW_MixBitmap(t.get(), src.get(), mask.get(), 0, 0, 0x00FF00FF); };
        });
        add("PXW_MixBitmap/colour", 1, [s] {
            auto t = Photo(s, 1), src = Photo(s, 2);
            return [t, src] { PXW_MixBitmap(t.get(), src.get(), nullptr, 0, 0, 0x00FF00FF); };
        });
        // Reading the mark and the target, writing the target: 1.5 memcpys.
        add("PXW_AddWaterMark", 1.5, [s] {
            auto t = Photo(s, 1), m = Photo(s, 2);
            return [t, m] { PXW_AddWaterMark(t.get(), m.get(), 0); };
        });
        // A new bitmap from top-down RGB rows: read once, written once.
        add("PXW_create_DIB_24", 1, [s] {
            auto rgb = PhotoBuffer(s, 1);
            return [rgb, s] {
                HBITMAP b = PXW_create_DIB_24(s.w, s.h, rgb->data());
                benchmark::DoNotOptimize(b);
                DeleteObject(b);
            };
        });
    }
    // Resizes from a third of the size up and from the size down to a third,
    // each against one memcpy of its output.
    for (const Size& s : kSizes) {
        for (const auto& [way, from, to] : {std::tuple{"/up/", s.Third(), s}, std::tuple{"/down/", s, s.Third()}}) {
            const std::string n = std::string(way) + from.Name() + "->" + to.Name();
            const Size in = from, out = to;
            cases.push_back({"PXW_ResizeImage" + n, out, 1, [in, out] {
                                 auto a = Photo(in);
                                 return [a, out] {
                                     HBITMAP r = PXW_ResizeImage(a.get(), out.w, out.h);
                                     benchmark::DoNotOptimize(r);
                                     DeleteObject(r);
                                 };
                             }});
            cases.push_back({"PXW_ReSizeData" + n, out, 1, [in, out] {
                                 auto a = PhotoBuffer(in, 1); // rows of 3*w bytes fit in it
                                 return [a, in, out] {
                                     BYTE* r = nullptr;
                                     PXW_ReSizeData(a->data(), in.w, in.h, out.w, out.h, &r);
                                     benchmark::DoNotOptimize(r);
                                     delete[] r;
                                 };
                             }});
        }
        // The floor of shrinking to a third: only reading the source rows it
        // takes (every third), all of each one's bytes.
        const Size third = s.Third();
        cases.push_back({"read the rows a third takes/" + s.Name(), third, 1, [s, third] {
                             auto a = PhotoBuffer(s, 1);
                             return [a, s, third] {
                                 const size_t row = size_t(3 * s.w);
                                 benchmark::DoNotOptimize(OrOfRows(a->data(), row, 3 * row, size_t(third.h)));
                             };
                         }});
        // The memcpys the resizes are measured against.
        cases.push_back({"memcpy/" + third.Name(), third, 1, [third] {
                             auto a = PhotoBuffer(third, 1), b = PhotoBuffer(third, 2);
                             return [a, b] {
                                 std::memcpy(a->data(), b->data(), a->size());
                                 benchmark::ClobberMemory();
                             };
                         }});
    }
    return cases;
}

// ---- Timing ----

double ThreadCpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double WallMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

long MinorFaults()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// The child's side: make the case's pictures, then time one call.
int RunFirstCall(const std::string& name)
{
    for (const Case& c : AllCases()) {
        if (c.name != name)
            continue;
        const Call call = c.make();
        const long faults = MinorFaults();
        const double wall = WallMs(), cpu = ThreadCpuMs();
        call();
        const double cpuMs = ThreadCpuMs() - cpu, wallMs = WallMs() - wall;
        std::printf("%.3f %.3f %ld\n", cpuMs, wallMs, MinorFaults() - faults);
        return 0;
    }
    std::fprintf(stderr, "no case named %s\n", name.c_str());
    return 2;
}

struct FirstCall {
    double ms = std::numeric_limits<double>::infinity();
    double wallMs = 0;
    long faults = 0;
};

// This program run again for one first call; its printed line, or nothing.
bool SpawnFirstCall(const std::string& name, FirstCall& result)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string flag = "--first-call=" + name;
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, const_cast<char*>(flag.c_str()), nullptr};
    pid_t pid;
    const int spawned = posix_spawn(&pid, exe, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, size_t(n));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return std::sscanf(text.c_str(), "%lf %lf %ld", &result.ms, &result.wallMs, &result.faults) == 3;
}

// Collects each case's best CPU time per call over the repetitions, so the
// summary can follow the usual output.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0)
                continue;
            const double ms = r.cpu_accumulated_time * 1e3 / double(r.iterations);
            auto [it, fresh] = best_.emplace(r.benchmark_name(), ms);
            if (!fresh)
                it->second = std::min(it->second, ms);
        }
    }

    void PrintSummary(const std::vector<Case>& cases, int firstCallRuns) const
    {
        std::printf("\nCPU ms per call; x memcpy: the steady time over memcpy's time for the "
                    "same bytes read and written;\nfirst call: one call on fresh pictures in a "
                    "fresh process, best of %d, with its page faults and wall time.\n\n",
                    firstCallRuns);
        std::printf("%-46s %8s %8s %8s %10s %7s %8s %8s\n", "export", "steady", "memcpy", "x memcpy", "first call",
                    "first/", "faults", "wall");
        std::printf("%-46s %8s %8s %8s %10s %7s %8s %8s\n", "", "ms", "ms", "", "ms", "steady", "", "ms");
        for (const Case& c : cases) {
            auto steady = best_.find(c.name);
            if (steady == best_.end() || c.name.compare(0, 6, "memcpy") == 0)
                continue;
            auto copy = best_.find("memcpy/" + c.bound.Name());
            const double bound = copy == best_.end() ? 0 : copy->second * c.memcpys;
            FirstCall first;
            for (int i = 0; i < firstCallRuns; ++i) {
                FirstCall one;
                if (SpawnFirstCall(c.name, one) && one.ms < first.ms)
                    first = one;
            }
            // Without its memcpy in the run (a filter left it out) a case
            // has no ratio.
            std::printf("%-46s %8.2f %8.2f %8.1f %10.2f %7.2f %8ld %8.2f\n", c.name.c_str(), steady->second, bound,
                        bound > 0 ? steady->second / bound : 0.0, first.ms, first.ms / steady->second, first.faults,
                        first.wallMs);
            std::fflush(stdout);
        }
    }

private:
    std::map<std::string, double> best_;
};

// Runs each case's calls for as long as Google Benchmark asks.
void Steady(benchmark::State& st, const Case* c)
{
    const Call call = c->make();
    for (auto _ : st)
        call();
    st.SetBytesProcessed(int64_t(double(st.iterations()) * c->memcpys * 2 * double(Bytes24(c->bound))));
}

std::string Value(int argc, char** argv, const char* flag)
{
    const size_t n = std::strlen(flag);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, n) == 0)
            return argv[i] + n;
    return {};
}

// Removes this program's own flags before Google Benchmark reads the rest.
void DropOwnFlags(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--first-call", 12) != 0)
            argv[kept++] = argv[i];
    argc = kept;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string child = Value(argc, argv, "--first-call=");
    if (!child.empty())
        return RunFirstCall(child);
    const std::string runs = Value(argc, argv, "--first-call-runs=");
    const int firstCallRuns = runs.empty() ? 3 : std::max(1, std::atoi(runs.c_str()));
    // A JSON or CSV request goes to the library's own reporter unchanged.
    // (Initialize consumes the flag, so look before it.)
    const std::string format = Value(argc, argv, "--benchmark_format=");
    const bool plain = format.empty() || format == "console";
    DropOwnFlags(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::vector<Case> cases = AllCases();
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(c.name.c_str(), Steady, &c);
    if (!plain) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        SummaryReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintSummary(cases, firstCallRuns);
    }
    benchmark::Shutdown();
    return 0;
}
