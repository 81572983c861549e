// The exit codes of the reefpop executable, one table for the loop and the
// command line (the README lists them). Every failure prints one error line
// before it exits.
#pragma once

namespace engine {

enum ExitCode : int {
  kExitOk = 0,
  kExitScreenshotFailed = 1,  // the --screenshot file could not be written whole
  kExitNoResources = 2,       // no resources folder
  kExitNoFont = 3,            // no font with Korean glyphs
  kExitNoDisplay = 4,         // no display for a window
  kExitUnknownScene = 5,
  kExitBadInputScript = 6,    // --input unreadable, a folder, too large or malformed
  kExitBadOption = 7,         // a bad command-line option or value
  kExitDumpFailed = 8,        // the --dump-state file could not be written whole
  kExitRecordFailed = 9,      // the --record file could not be made or written
  kExitLogFailed = 10,        // the --log file could not be made or written
  kExitReplayMismatch = 11,   // an --input recording of other rules or of an unknown format
};

}  // namespace engine
