// reefpop-sfx OUTDIR: renders every sound effect and music track of the game
// into OUTDIR/Sounds and OUTDIR/Music. --report reads the files back and
// prints their length and levels.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/sfx/clips.h"
#include "tools/sfx/wav.h"

namespace {

// Takes the clips one at a time and carries on after a failure: a clip that cannot be rendered,
// given a folder or written is reported, counted and left out of `written`, while the rest still
// come out. Returns 0 only when nothing failed, the report's read-back included, otherwise 1.
int Run(const std::filesystem::path& outDir, bool report) {
  const auto start = std::chrono::steady_clock::now();
  int failures = 0;
  std::vector<sfx::Clip> written;
  for (const sfx::ClipInfo& info : sfx::Catalogue()) {
    sfx::Clip clip;
    std::string error;
    if (!sfx::RenderClip(info, clip, error)) {
      std::fprintf(stderr, "reefpop-sfx: error: %s\n", error.c_str());
      ++failures;
      continue;
    }
    const std::filesystem::path path = outDir / clip.RelativePath();
    std::error_code ec;
    // The result is false for a folder that already exists too, so success is judged by `ec`
    // instead.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
      std::fprintf(stderr, "reefpop-sfx: error: cannot create %s: %s\n", path.parent_path().c_str(), ec.message().c_str());
      ++failures;
      continue;
    }
    if (!sfx::WriteWav(path.string(), clip.pcm, sfx::kSampleRate, error)) {
      std::fprintf(stderr, "reefpop-sfx: error: %s\n", error.c_str());
      ++failures;
      continue;
    }
    // The report measures samples read back from disk, so only the clip's description has to stay.
    clip.pcm.clear();
    written.push_back(std::move(clip));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("reefpop-sfx: wrote %zu clips to %s in %.2f s\n", written.size(), outDir.c_str(), seconds);

  if (report) {
    std::printf("%-26s %8s %10s %9s %9s %9s %7s  %s\n", "clip", "seconds", "peak dBFS", "RMS dBFS", "LUFS 100ms",
                "LUFS all", "DC", "loop");
    for (const sfx::Clip& clip : written) {
      std::vector<int16_t> pcm;
      int rate = 0;
      std::string error;
      if (!sfx::ReadWav((outDir / clip.RelativePath()).string(), pcm, rate, error) || rate != sfx::kSampleRate) {
        // An empty `error` is taken to mean that the file was read but has another rate, which
        // relies on ReadWav filling it on failure.
        std::fprintf(stderr, "reefpop-sfx: error: read back failed: %s\n", error.empty() ? "wrong sample rate" : error.c_str());
        ++failures;
        continue;
      }
      const sfx::ClipStats s = sfx::Analyse(pcm);
      std::string loop = "-";
      if (clip.loops) {
        // Whole-number division, so the bar length of a loop must not be zero. 3779840 samples in
        // bars of 94496 print as "40 bars of 94496".
        loop = std::to_string(static_cast<int64_t>(pcm.size()) / clip.barSamples) + " bars of " +
               std::to_string(clip.barSamples);
      }
      std::printf("%-26s %8.3f %10.2f %9.2f %10.2f %9.2f %7.2f  %s\n", clip.RelativePath().c_str(), s.seconds,
                  s.peakDb, s.rmsDb, s.loudness, s.wholeLufs, s.mean, loop.c_str());
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Renders Reef Pop's sound effects and music as 16-bit mono WAV files."};
  std::string outDir;
  bool report = false;
  app.add_option("OUTDIR", outDir, "folder that receives Sounds/ and Music/")->required();
  app.add_flag("--report", report, "read the files back and print length, peak, RMS, loudness and DC of each");
  // The macro returns from main on a bad command line or --help, so Run starts only with OUTDIR
  // given.
  CLI11_PARSE(app, argc, argv);
  return Run(outDir, report);
}
