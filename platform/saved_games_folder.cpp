/*
 * Keeps saved games in one folder, one file per version, each a short text header followed by the
 * raw bytes. Saving writes a new file and then removes the versions it was based on. Opening reads
 * a name's versions, sets aside the damaged ones, passes over those that another names as its
 * base, and picks the longest play among the rest. Reading runs in steps against a byte budget: a
 * list job drives open jobs, which drive file readers. A step returns false while work is left and
 * true once the result can be taken; the blocking calls loop over the same steps.
 */
#include "platform/saved_games_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string_view>

#include "engine/file_out.h"
#include "engine/log.h"

namespace fs = std::filesystem;

namespace {

// The newline is part of the magic, so a first line that goes on after the 1 is refused.
// ParseHeader also starts its search for the blank line at this newline.
constexpr std::string_view kMagic = "REEFPOP-SAVE 1\n";
constexpr std::string_view kSuffix = ".rsave";
// A file renamed with this ending no longer ends in kSuffix, so Versions and Names pass over it.
// The same holds for kPart, which is followed by the process id of the writer.
constexpr std::string_view kAside = ".damaged";
constexpr std::string_view kPart = ".part-";
// Between a file name's middle and its modified time, in the version of an older build's file.
constexpr char kOldVersion = '~';
// Between the versions a version is based on (a file name holds none).
constexpr char kBasedOnSeparator = '/';
// The budget is looked at after each piece of a body, so a step can run past what was left of it
// by up to this much.
constexpr size_t kPiece = 64u << 10;
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Takes the running hash and returns it carried on, so hashing a body in pieces gives the same
// value as hashing it in one go. Start with kFnvOffset.
uint64_t FnvMore(uint64_t h, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) h = (h ^ b) * kFnvPrime;
  return h;
}

// Fixed width with leading zeros, so 255 gives 00000000000000ff. ParseHeader refuses a digest that
// is not 16 characters long.
std::string Hex(uint64_t v) {
  static const char* digits = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = digits[v & 15];
  return out;
}

// Descriptions are one line in the header: backslash and newline escaped.
std::string Escape(const std::string& s) {
  // A raw newline would end the field's line, and two in a row would end the header. The backslash
  // is doubled so that a backslash followed by the letter n in the text is not read back as a
  // newline.
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Undoes Escape. A backslash before any other character gives that character, and one at the very
// end of the text stays as it is.
std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      ++i;
      out += s[i] == 'n' ? '\n' : s[i] == 'r' ? '\r' : s[i];
    } else {
      out += s[i];
    }
  }
  return out;
}

// The whole text must be the number: empty text, leading spaces, a plus sign, trailing characters
// and values out of T's range all fail.
template <typename T>
bool ParseNumber(std::string_view text, T* out, int base = 10) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, base);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

struct Header {
  SavedGameFile game;           // all but the bytes
  uint64_t size = 0;            // of the bytes
  std::optional<uint64_t> digest;
  size_t length = 0;            // of the header, its blank line included
};

// The header at the start of `data` (which need not hold the bytes).
std::optional<Header> ParseHeader(std::string_view data, std::string* why) {
  if (data.size() < kMagic.size() || data.compare(0, kMagic.size(), kMagic) != 0) {
    *why = "is not a saved game of this game";
    return std::nullopt;
  }
  // The view may stop short of the file's end, so a blank line that is not in it counts as an
  // incomplete header. The first newline of the pair ends the last field, which is why the fields
  // below run to end + 1.
  const size_t end = data.find("\n\n", kMagic.size() - 1);
  if (end == std::string_view::npos || end + 2 > SavedGamesFolder::kMostHeader) {
    *why = "has no complete header";
    return std::nullopt;
  }
  std::map<std::string, std::string, std::less<>> fields;
  std::string_view head = data.substr(kMagic.size(), end + 1 - kMagic.size());
  while (!head.empty()) {
    const size_t nl = head.find('\n');
    std::string_view line = head.substr(0, nl);
    head.remove_prefix(nl == std::string_view::npos ? head.size() : nl + 1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      *why = "has a header line without a value";
      return std::nullopt;
    }
    // Split at the first equals sign, so a value may hold more of them. A repeated key keeps its
    // last value, and unknown keys are ignored.
    fields[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  }
  Header h;
  int64_t bytes = -1;
  uint64_t digest = 0;
  // This iterator stays valid although the lookups below may insert missing keys, since inserting
  // into a map leaves its iterators alone. A missing number becomes an empty string that way,
  // which ParseNumber refuses.
  const auto digestField = fields.find("digest");
  if (!fields.count("name") || !ParseNumber(fields["played_ms"], &h.game.playedMs) ||
      !ParseNumber(fields["modified_ms"], &h.game.modifiedMs) || !ParseNumber(fields["size"], &bytes) || bytes < 0 ||
      h.game.playedMs < 0 ||
      (digestField != fields.end() && (digestField->second.size() != 16 || !ParseNumber(digestField->second, &digest, 16)))) {
    *why = "has a damaged header";
    return std::nullopt;
  }
  if (const auto v = fields.find("version"); v != fields.end()) {
    // A stated version therefore cannot hold kOldVersion, which is how RemoveReplaced tells it
    // from one made up by VersionOf.
    if (!SavedGamesFolder::ValidName(v->second)) {
      *why = "has a damaged header";
      return std::nullopt;
    }
    h.game.version = v->second;
  }
  if (const auto b = fields.find("based_on"); b != fields.end()) {
    const std::string all = Unescape(b->second);
    // For "x/y" the first round takes x and moves to 2, the second finds no separator, takes y and
    // moves to 4, past the size of 3. Empty parts are dropped.
    for (size_t at = 0; at <= all.size();) {
      const size_t end = std::min(all.find(kBasedOnSeparator, at), all.size());
      if (end > at) h.game.basedOn.push_back(all.substr(at, end - at));
      at = end + 1;
    }
  }
  if (digestField != fields.end()) h.digest = digest;
  h.size = static_cast<uint64_t>(bytes);
  h.length = end + 2;
  h.game.name = fields["name"];
  h.game.description = Unescape(fields["description"]);
  return h;
}

// Whether the bytes that follow the header are the ones it describes.
// `digest`: of the bytes, when they were read.
bool BodyMatches(const Header& h, uint64_t bodyBytes, std::optional<uint64_t> digest, std::string* why) {
  if (bodyBytes != h.size) {
    *why = "holds " + std::to_string(bodyBytes) + " bytes where its header says " + std::to_string(h.size);
    return false;
  }
  // A header without a digest passes on its size alone, and so does a call made before the bytes
  // were read.
  if (h.digest && digest && *h.digest != *digest) {
    *why = "has bytes that do not match its digest";
    return false;
  }
  return true;
}

// Reads up to `want` bytes; -1 on an error (errno set).
ssize_t ReadUpTo(int fd, uint8_t* to, size_t want) {
  size_t got = 0;
  while (got < want) {
    const ssize_t n = read(fd, to + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// A free name beside `path` for a version set aside.
std::string AsideName(const std::string& path) {
  // Tries path.damaged, then path.damaged-2, -3 and so on. The symlink test is needed because
  // exists follows links and reports a dangling one as absent.
  std::string aside = path + std::string(kAside);
  std::error_code ec;
  for (int i = 2; fs::exists(aside, ec) || fs::is_symlink(aside, ec); ++i)
    aside = path + std::string(kAside) + "-" + std::to_string(i);
  return aside;
}

}  // namespace

uint64_t SavedGamesFolder::Digest(std::span<const uint8_t> bytes) { return FnvMore(kFnvOffset, bytes); }

// Names go into file names and unescaped header lines, so dots, slashes and newlines must stay
// out. Without dots, the first dot of a file name marks where the game's name ends.
bool SavedGamesFolder::ValidName(const std::string& name) {
  if (name.empty() || name.size() > 100) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// The size and digest are computed here from the bytes, and the name and version are written
// unescaped, so the caller must have checked them with ValidName, as Write does.
std::vector<uint8_t> SavedGamesFolder::Encode(const SavedGameFile& game) {
  std::string head(kMagic);
  head += "name=" + game.name + "\n";
  if (!game.version.empty()) head += "version=" + game.version + "\n";
  if (!game.basedOn.empty()) {
    std::string all;
    for (const std::string& v : game.basedOn) all += (all.empty() ? "" : std::string(1, kBasedOnSeparator)) + v;
    head += "based_on=" + Escape(all) + "\n";
  }
  head += "description=" + Escape(game.description) + "\n";
  head += "played_ms=" + std::to_string(game.playedMs) + "\n";
  head += "modified_ms=" + std::to_string(game.modifiedMs) + "\n";
  head += "size=" + std::to_string(game.bytes.size()) + "\n";
  head += "digest=" + Hex(Digest(game.bytes)) + "\n\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  out.insert(out.end(), game.bytes.begin(), game.bytes.end());
  return out;
}

std::optional<SavedGameFile> SavedGamesFolder::Decode(std::span<const uint8_t> data, std::string* why) {
  if (data.size() > kMostBytes) {
    *why = "is " + std::to_string(data.size()) + " bytes, too large for a saved game";
    return std::nullopt;
  }
  // The header is looked for in the first kMostHeader bytes, the same limit that
  // SavedGameReader::Start reads by, so both accept the same headers.
  const std::string_view text(reinterpret_cast<const char*>(data.data()), std::min(data.size(), kMostHeader));
  std::optional<Header> h = ParseHeader(text, why);
  if (!h) return std::nullopt;
  const std::span<const uint8_t> body = data.subspan(h->length);
  if (!BodyMatches(*h, body.size(), Digest(body), why)) return std::nullopt;
  h->game.bytes.assign(body.begin(), body.end());
  return std::move(h->game);
}

// ---- one version, a piece at a time ----------------------------------------------

struct SavedGameReader::Header : ::Header {};

SavedGameReader::SavedGameReader(std::string path, bool withBytes) : path_(std::move(path)), withBytes_(withBytes) {}

// The descriptor is still open here when the reader is dropped between steps; finishing and
// failing both close it and set it to -1.
SavedGameReader::~SavedGameReader() {
  if (fd_ >= 0) close(fd_);
}

// Returns true because a failed reader is a finished one: Start and Step hand that straight on to
// their caller, who finds no result. Set `damaged` when the content is at fault and not the
// reading of it, since SetAside renames damaged files and leaves the others in place.
bool SavedGameReader::Fail(std::string why, bool damaged) {
  why_ = std::move(why);
  damaged_ = damaged;
  result_.reset();
  finished_ = true;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  return true;
}

// The file's kind and size, then its header: the magic, the fields and the
// size they state, all before a byte of the body is read.
bool SavedGameReader::Start(uint64_t& budget) {
  started_ = true;
  // Non-blocking, so that a FIFO or a device under a save's name cannot hold the open.
  fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) return Fail(std::string("cannot be read: ") + std::strerror(errno), false);
  struct stat st{};
  if (fstat(fd_, &st) != 0) return Fail(std::string("cannot be read: ") + std::strerror(errno), false);
  if (!S_ISREG(st.st_mode)) return Fail("is not a regular file", true);
  size_ = static_cast<uint64_t>(st.st_size);
  if (size_ > SavedGamesFolder::kMostBytes)
    return Fail("is " + std::to_string(size_) + " bytes, too large for a saved game", true);
  std::vector<uint8_t> buffer(std::min<uint64_t>(size_, SavedGamesFolder::kMostHeader));
  const ssize_t got = ReadUpTo(fd_, buffer.data(), buffer.size());
  if (got < 0) return Fail(std::string("cannot be read: ") + std::strerror(errno), false);
  buffer.resize(static_cast<size_t>(got));
  // Clamped, because the budget is unsigned and a header may be larger than what is left of it.
  budget -= std::min<uint64_t>(budget, buffer.size());
  std::string why;
  std::optional<::Header> h =
      ParseHeader(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()), &why);
  if (!h) return Fail(why, true);
  // With no digest yet this compares sizes alone, so a truncated file is refused before its body
  // is read.
  if (!BodyMatches(*h, size_ - std::min<uint64_t>(size_, h->length), std::nullopt, &why)) return Fail(why, true);
  header_ = std::make_unique<Header>();
  static_cast<::Header&>(*header_) = std::move(*h);
  std::vector<uint8_t>& bytes = header_->game.bytes;
  // The first read usually brings in the beginning of the body too. Those bytes are hashed and
  // counted here, and Step carries on from the file position after them.
  bytes.assign(buffer.begin() + static_cast<std::ptrdiff_t>(header_->length), buffer.end());
  digest_ = FnvMore(kFnvOffset, bytes);
  seen_ = bytes.size();
  if (!withBytes_) bytes.clear();
  return false;
}

bool SavedGameReader::Step(uint64_t& budget) {
  if (finished_) return true;
  if (!started_ && Start(budget)) return true;
  std::vector<uint8_t>& bytes = header_->game.bytes;
  // Without a digest and without a use for the bytes, their size (checked) is all there is to know.
  const bool read = withBytes_ || header_->digest;
  if (read) {
    std::vector<uint8_t> piece(kPiece);
    // At least one piece is read per call even when the budget is already zero, so repeated steps
    // make progress.
    for (bool first = true; first || budget > 0; first = false) {
      const ssize_t n = ReadUpTo(fd_, piece.data(), piece.size());
      if (n < 0) return Fail(std::string("cannot be read: ") + std::strerror(errno), false);
      if (n == 0) break;
      budget -= std::min<uint64_t>(budget, static_cast<uint64_t>(n));
      const std::span<const uint8_t> part(piece.data(), static_cast<size_t>(n));
      digest_ = FnvMore(digest_, part);
      seen_ += part.size();
      if (seen_ > header_->size) break;  // grew while read: the check below says so
      if (withBytes_) bytes.insert(bytes.end(), part.begin(), part.end());
      if (seen_ == header_->size) {
        // At the stated end: one more read tells whether anything follows.
        uint8_t more = 0;
        const ssize_t m = ReadUpTo(fd_, &more, 1);
        if (m < 0) return Fail(std::string("cannot be read: ") + std::strerror(errno), false);
        seen_ += static_cast<uint64_t>(m);
        break;
      }
      // The file position, digest_ and seen_ hold the progress, so the next Step continues with
      // the following piece.
      if (budget == 0) return false;
    }
  } else {
    seen_ = size_ - header_->length;
  }
  std::string why;
  if (!BodyMatches(*header_, seen_, read ? std::optional(digest_) : std::nullopt, &why)) return Fail(why, true);
  header_->game.path = path_;
  result_ = std::move(header_->game);
  finished_ = true;
  close(fd_);
  fd_ = -1;
  return true;
}

std::optional<SavedGameFile> SavedGamesFolder::ReadFile(const std::string& path, bool withBytes, std::string* why,
                                                        bool* damaged) {
  SavedGameReader reader(path, withBytes);
  // Step returns false when its budget has run out, so the loop hands it a fresh one until the
  // file is done.
  for (uint64_t budget = kMostBytes; !reader.Step(budget); budget = kMostBytes) {
  }
  *why = reader.why();
  if (damaged) *damaged = reader.damaged();
  return std::move(reader.result());
}

std::vector<std::string> SavedGamesFolder::Versions(const std::string& name) const {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    // The dot keeps "slot1" from matching files of "slot10", and the length test requires
    // something between that dot and the suffix. A missing or unreadable folder gives an empty
    // list.
    if (file.size() > name.size() + 1 + kSuffix.size() && file.compare(0, name.size() + 1, name + ".") == 0 &&
        file.ends_with(kSuffix))
      out.push_back(it->path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

int SavedGamesFolder::ClearStaleParts(int64_t olderThanSeconds) const {
  int removed = 0;
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    const size_t at = file.rfind(kPart);
    // Accepts names such as a.b.rsave.part-412, where the suffix comes right before the mark. The
    // test of `at` against the suffix length keeps the subtraction from wrapping.
    if (at == std::string::npos || at < kSuffix.size() || file.compare(at - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
      continue;
    pid_t pid = 0;
    if (!ParseNumber(std::string_view(file).substr(at + kPart.size()), &pid) || pid <= 0) continue;
    // A writer that is alive (this process among them) is still writing it.
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    // Young ones may be another machine's, copied in by a sync tool.
    std::error_code tec;
    const auto changed = fs::last_write_time(it->path(), tec);
    if (tec || now - changed < std::chrono::seconds(olderThanSeconds)) continue;
    if (!it->is_regular_file(tec)) continue;
    if (fs::remove(it->path(), tec)) {
      engine::Debug::Log("Saved games : removed " + it->path().string() + ", left by a writer that is gone");
      ++removed;
    }
  }
  return removed;
}

namespace {

// A version that did not read: damaged, it is renamed out of the way (so a new
// save can take its place); unreadable, it stays. Either way it is named.
void SetAside(const SavedGameReader& reader, const std::string& path) {
  std::error_code ec;
  const std::string aside = reader.damaged() ? AsideName(path) : "";
  if (reader.damaged() && (fs::rename(path, aside, ec), !ec)) {
    engine::Debug::LogWarning("Saved game " + path + " " + reader.why() + "; it is kept aside as " + aside +
                              " and not used");
  } else {
    engine::Debug::LogWarning("Saved game " + path + " " + reader.why() + "; it is kept and not used");
  }
}

}  // namespace

// A file without a stated version gets one from its name and modified time: slot1.phone.rsave with
// a time of 500 becomes phone~500. When that file is written over with a new time, its version
// changes too.
std::string SavedGamesFolder::VersionOf(const SavedGameFile& game, const std::string& path) {
  if (!game.version.empty()) return game.version;
  std::string file = fs::path(path).filename().string();
  const size_t dot = file.find('.');
  if (dot != std::string::npos) file.erase(0, dot + 1);
  if (file.ends_with(kSuffix)) file.resize(file.size() - kSuffix.size());
  return file + kOldVersion + std::to_string(game.modifiedMs);
}

SavedGamesFolder::OpenJob::OpenJob(const SavedGamesFolder& folder, std::string name, bool withBytes)
    : dir_(folder.dir()), name_(std::move(name)), withBytes_(withBytes) {
  folder.ClearStaleParts();
  versions_ = folder.Versions(name_);
}

// Takes a ready list and leaves stale parts alone; ListJob clears them once for the whole folder.
SavedGamesFolder::OpenJob::OpenJob(std::string dir, std::string name, std::vector<std::string> versions,
                                   bool withBytes)
    : dir_(std::move(dir)), name_(std::move(name)), withBytes_(withBytes), versions_(std::move(versions)) {}

// The head with the longest play among the versions read so far.
std::optional<size_t> SavedGamesFolder::OpenJob::Best() const {
  std::set<std::string> replaced;
  for (const SavedGameFile& v : seen_) replaced.insert(v.basedOn.begin(), v.basedOn.end());
  std::optional<size_t> best;
  // Versions based on each other all round leave no head: then they all compete, rather than none.
  for (int pass = 0; pass < 2 && !best; ++pass)
    for (size_t i = 0; i < seen_.size(); ++i) {
      // A version named in another's basedOn is out in the first pass however long its play. With
      // A at 100 and B at 50 based on A, B wins. Equal play goes to the later modified time, and a
      // full tie to the one read first.
      const SavedGameFile& v = seen_[i];
      if (pass == 0 && replaced.count(v.version)) continue;
      if (!best || v.playedMs > seen_[*best].playedMs ||
          (v.playedMs == seen_[*best].playedMs && v.modifiedMs > seen_[*best].modifiedMs))
        best = i;
    }
  return best;
}

// Every head, the best first (a copy of a version under another file name is one head).
void SavedGamesFolder::OpenJob::Choose(std::optional<size_t> best) {
  std::set<std::string> replaced;
  for (const SavedGameFile& v : seen_) replaced.insert(v.basedOn.begin(), v.basedOn.end());
  opened_.heads.clear();
  opened_.versions.clear();
  opened_.best.reset();
  for (const SavedGameFile& v : seen_)
    if (std::find(opened_.versions.begin(), opened_.versions.end(), v.version) == opened_.versions.end())
      opened_.versions.push_back(v.version);
  if (!best) return;
  // The heads and versions are copied out before the winner is moved into opened_.best, because
  // the move empties its entry in seen_.
  opened_.heads.push_back(seen_[*best].version);
  const bool none = std::all_of(seen_.begin(), seen_.end(), [&](const SavedGameFile& v) { return replaced.count(v.version) > 0; });
  for (const SavedGameFile& v : seen_)
    if ((none || !replaced.count(v.version)) &&
        std::find(opened_.heads.begin(), opened_.heads.end(), v.version) == opened_.heads.end())
      opened_.heads.push_back(v.version);
  opened_.best = std::move(seen_[*best]);
}

// Reads the folder again from the start (the winner changed under the open); false once tried enough.
bool SavedGamesFolder::OpenJob::Again() {
  // Counts failed rounds: the first two start over and the third gives up.
  if (++tries_ >= 3) return false;
  versions_ = SavedGamesFolder(dir_).Versions(name_);
  next_ = 0;
  seen_.clear();
  holder_.reset();
  readingBest_ = false;
  return true;
}

bool SavedGamesFolder::OpenJob::Step(uint64_t& budget) {
  // A `continue` in this loop goes to the budget test at the bottom, so a reader made with the
  // budget spent waits in reading_ for the next Step.
  do {
    if (!reading_) {
      if (next_ == versions_.size()) {
        if (readingBest_) return true;
        const std::optional<size_t> best = Best();
        // The bytes can be gone: A (100) is read and held, B (90) loses and is stripped, then C
        // (50), based on A, rules A out. B now wins without its bytes.
        const bool inHand = !withBytes_ || !best || holder_ == best;
        const std::string bestPath = best ? seen_[*best].path : "";
        Choose(best);
        if (inHand) return true;
        // The winner's bytes went with an earlier candidate's: read them again.
        readingBest_ = true;
        reading_ = std::make_unique<SavedGameReader>(bestPath, true);
        continue;
      }
      reading_ = std::make_unique<SavedGameReader>(versions_[next_++], withBytes_);
    }
    if (!reading_->Step(budget)) return false;
    std::optional<SavedGameFile> game = std::move(reading_->result());
    const std::string path = readingBest_ ? opened_.best->path : versions_[next_ - 1];
    // A winner that merely cannot be read again is not counted here, as it may have been replaced
    // meanwhile; Again below looks at the folder anew.
    if (!game && !(readingBest_ && !reading_->damaged())) {
      ++opened_.damaged;
      SetAside(*reading_, path);
    } else if (game) {
      // Filled in before the entry joins seen_, because Best and Choose match these versions
      // against the basedOn lists.
      game->version = VersionOf(*game, path);
    }
    if (readingBest_) {
      if (game && game->version == opened_.best->version) {
        opened_.best = std::move(game);
        reading_.reset();
        return true;
      }
      // Replaced (its file gone: another commit's) or damaged since its header was read.
      reading_.reset();
      if (!Again()) {
        opened_.best.reset();
        opened_.heads.clear();
        opened_.versions.clear();
        ++opened_.damaged;
        return true;
      }
      continue;
    }
    reading_.reset();
    if (!game) continue;
    seen_.push_back(std::move(*game));
    if (withBytes_) {
      // Only the leading candidate's bytes are kept, so the losers' never pile up in memory.
      const std::optional<size_t> best = Best();
      const size_t fresh = seen_.size() - 1;
      if (holder_ && holder_ != best) {
        seen_[*holder_].bytes = {};
        holder_.reset();
      }
      if (best == fresh) holder_ = fresh;
      else seen_[fresh].bytes = {};
    }
  } while (budget > 0);
  return false;
}

SavedGamesFolder::Opened SavedGamesFolder::Open(const std::string& name, bool withBytes) const {
  OpenJob job(*this, name, withBytes);
  for (uint64_t budget = kMostBytes; !job.Step(budget); budget = kMostBytes) {
  }
  return std::move(job.result());
}

std::vector<std::string> SavedGamesFolder::Names() const {
  std::map<std::string, bool> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (!file.ends_with(kSuffix)) continue;
    // Files that begin with the dot have no name and are skipped. The map gives each name once, in
    // sorted order.
    const size_t dot = file.find('.');
    if (dot != std::string::npos && dot > 0) names[file.substr(0, dot)] = true;
  }
  std::vector<std::string> out;
  for (const auto& [name, _] : names) out.push_back(name);
  return out;
}

SavedGamesFolder::ListJob::ListJob(const SavedGamesFolder& folder) : dir_(folder.dir()), names_(folder.Names()) {
  folder.ClearStaleParts();
}

bool SavedGamesFolder::ListJob::Step(uint64_t& budget) {
  const SavedGamesFolder folder(dir_);
  for (;;) {
    if (!opening_) {
      if (next_ == names_.size()) break;
      if (budget == 0) return false;
      opening_.reset(new OpenJob(dir_, names_[next_], folder.Versions(names_[next_]), false));
      ++next_;
    }
    if (!opening_->Step(budget)) return false;
    // A name with no readable version gives no entry in the list.
    if (auto& best = opening_->result().best) out_.push_back(std::move(*best));
    opening_.reset();
  }
  // Newest first; games with equal times keep the order of their names.
  std::stable_sort(out_.begin(), out_.end(),
                   [](const SavedGameFile& a, const SavedGameFile& b) { return a.modifiedMs > b.modifiedMs; });
  return true;
}

std::optional<std::string> SavedGamesFolder::Write(SavedGameFile& game, const std::string& writer) const {
  if (!ValidName(game.name) || !ValidName(writer)) return std::string("not a valid saved-game or player name");
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) return "cannot make the folder " + dir_ + ": " + ec.message();
  // A name no other commit takes, on this machine or another: the file is never written over.
  // (Seeded again in a forked child, which would otherwise draw its parent's names.)
  static std::mt19937_64 random;
  static pid_t seededFor = 0;
  if (seededFor != getpid()) {
    seededFor = getpid();
    random.seed((uint64_t{std::random_device{}()} << 32) ^ std::random_device{}() ^ static_cast<uint64_t>(seededFor));
  }
  game.version = writer + "-" + Hex(random());
  // The version adds 17 characters to the writer, so a writer longer than 83 would pass
  // ValidName's limit of 100. The random part is then used alone.
  if (!ValidName(game.version)) game.version = Hex(random());
  const std::vector<uint8_t> bytes = Encode(game);
  const std::string path = (fs::path(dir_) / (game.name + "." + game.version + std::string(kSuffix))).string();
  if (auto bad = engine::WriteFileWhole(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
    return bad;
  game.path = path;
  // Reached once the new file is written, so a failed write leaves the older versions in place.
  for (const std::string& v : game.basedOn)
    if (v != game.version) RemoveReplaced(game.name, v);
  return std::nullopt;
}

// Removes the file of a version a new one replaced. Where that cannot be
// done, the new one's header still keeps it from being a head.
void SavedGamesFolder::RemoveReplaced(const std::string& name, const std::string& version) const {
  const size_t mark = version.rfind(kOldVersion);
  const bool old = mark != std::string::npos;
  const std::string middle = old ? version.substr(0, mark) : version;
  // Versions in basedOn are not checked by ValidName, and a slash would make the path point into
  // another folder.
  if (middle.empty() || middle.find('/') != std::string::npos) return;
  const std::string path = (fs::path(dir_) / (name + "." + middle + std::string(kSuffix))).string();
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return;
  if (old) {
    // An older build writes its file over in place: only the version this one was based on goes.
    std::string why;
    const auto there = ReadFile(path, false, &why);
    if (!there || VersionOf(*there, path) != version) return;
  }
  if (!fs::remove(path, ec) && ec)
    engine::Debug::LogWarning("Saved game " + path + " was replaced but cannot be removed: " + ec.message());
}

bool SavedGamesFolder::Delete(const std::string& name) const {
  bool all = true;
  for (const std::string& path : Versions(name)) {
    std::error_code ec;
    // A file that is already gone gives false without an error and does not count as a failure. A
    // failure does not stop the loop, so the remaining versions are still tried.
    if (!fs::remove(path, ec) && ec) all = false;
  }
  return all;
}

std::vector<SavedGameFile> SavedGamesFolder::List() const {
  ListJob job(*this);
  for (uint64_t budget = kMostBytes; !job.Step(budget); budget = kMostBytes) {
  }
  return std::move(job.result());
}
