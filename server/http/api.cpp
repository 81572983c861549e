/*
 * Turns one HTTP request into one JSON, binary or text reply for the game's accounts, boards,
 * achievements, events and saved games. Match picks a row of kRoutes from the method and target
 * alone, giving the row's index and body cap; Handle then applies the limits, the token and the
 * ownership check, and Dispatch reads the fields and calls the Store. The helpers below Handle's
 * level refuse by throwing ApiRefusal, so a check can end a request from any depth and Handle
 * turns it into the reply. Context carries the captures, the query and the authenticated player
 * from Handle to Dispatch. The Store, the Pool, the metrics and three rate limiters are shared
 * between requests.
 */
#include "server/http/api.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>

#include "server/http/codec.h"
#include "server/http/log.h"
#include "server/http/page_token.h"
#include "server/store/catalogue.h"
#include "server/store/save_meta_json.h"
#include "server/store/store.h"

// Index: the route table and the boards; ApiRefusal; reading paths and
// queries; the checks of ids and names; the body's field readers (each
// refuses with the field's name); the reply shapes; Match; Handle (the
// checks every route shares); Dispatch (one case per route, in the
// document's order).

namespace server {
namespace {

using nlohmann::json;

// Names the action of a route, apart from its path and method. A new route needs a value here, a
// row in kRoutes and a case in Dispatch; without the case the request falls out of the switch and
// gets a 500.
enum class Kind {
  Register,
  RedeemLink,
  MakeLinkCode,
  SignIn,
  Rename,
  Stats,
  Profiles,
  Boards,
  SubmitScore,
  Scores,
  Achievements,
  Progress,
  IncrementAchievement,
  IncrementEvent,
  ListSaves,
  Heads,
  ReadVersion,
  CommitSave,
  Resolve,
  DeleteSave,
  Config,
  Health,
  Metrics,
};

// Bits that a row of kRoutes joins with |, so each value must stay a distinct power of two: kToken
// | kOwnPlayer is 3.
enum Flags : unsigned {
  kToken = 1,        // needs a player's token
  // Handle tests this inside the kToken block and compares the first capture, so a route that sets
  // it must also set kToken and have {player_id} as its first {} segment.
  kOwnPlayer = 2,    // the path's {player_id} must be the token's
  kSaveBody = 4,     // a saved game's body (its own cap)
  kRegister = 8,     // under the registrations' limit of the address
  kNoDatabase = 16,  // answered on the I/O thread
  kNoLimit = 32,     // no rate limit (operations)
};

// The pattern is split at slashes; a segment starting with { captures whatever stands in its
// place, and the name inside the braces is for the reader only.
struct RouteDef {
  const char* method;
  const char* pattern;
  Kind kind;
  unsigned flags;
};

// Route::index is a position in this table, used by both Handle and Dispatch. Rows that share a
// path must spell the pattern identically, because the Allow header of a 405 is gathered by
// comparing pattern text.
constexpr RouteDef kRoutes[] = {
    {"POST", "/v1/players", Kind::Register, kRegister},
    {"POST", "/v1/links", Kind::RedeemLink, kRegister},
    {"POST", "/v1/players/{player_id}/link-codes", Kind::MakeLinkCode, kToken | kOwnPlayer},
    {"POST", "/v1/players/{player_id}/sign-in", Kind::SignIn, kToken | kOwnPlayer},
    {"PUT", "/v1/players/{player_id}/name", Kind::Rename, kToken | kOwnPlayer},
    {"GET", "/v1/players/{player_id}/stats", Kind::Stats, kToken | kOwnPlayer},
    {"GET", "/v1/profiles", Kind::Profiles, kToken},
    {"GET", "/v1/boards", Kind::Boards, kToken},
    {"POST", "/v1/boards/{board_id}/scores", Kind::SubmitScore, kToken},
    {"GET", "/v1/boards/{board_id}/scores", Kind::Scores, kToken},
    {"GET", "/v1/players/{player_id}/achievements", Kind::Achievements, kToken | kOwnPlayer},
    {"POST", "/v1/players/{player_id}/achievements/{achievement_id}/progress", Kind::Progress, kToken | kOwnPlayer},
    {"POST", "/v1/players/{player_id}/achievements/{achievement_id}/increment", Kind::IncrementAchievement,
     kToken | kOwnPlayer},
    {"POST", "/v1/players/{player_id}/events/{event_id}/increment", Kind::IncrementEvent, kToken | kOwnPlayer},
    {"GET", "/v1/players/{player_id}/saves", Kind::ListSaves, kToken | kOwnPlayer},
    {"GET", "/v1/players/{player_id}/saves/{name}", Kind::Heads, kToken | kOwnPlayer},
    {"GET", "/v1/players/{player_id}/saves/{name}/versions/{version}", Kind::ReadVersion, kToken | kOwnPlayer},
    {"PUT", "/v1/players/{player_id}/saves/{name}", Kind::CommitSave, kToken | kOwnPlayer | kSaveBody},
    {"POST", "/v1/players/{player_id}/saves/{name}/resolve", Kind::Resolve, kToken | kOwnPlayer},
    {"DELETE", "/v1/players/{player_id}/saves/{name}", Kind::DeleteSave, kToken | kOwnPlayer},
    {"GET", "/v1/config", Kind::Config, 0},
    {"GET", "/healthz", Kind::Health, kNoLimit},
    {"GET", "/metrics", Kind::Metrics, kNoDatabase | kNoLimit},
};

// A reply that ends the request early: thrown by the checks, caught in Handle.
struct ApiRefusal {
  // Complete when thrown, status and body included; Handle returns it unchanged.
  ApiReply reply;
};

// Being noreturn lets callers use a pointer or optional right after the check, and lets a switch
// case end in a refusal without a break.
[[noreturn]] void Refuse(int status, const std::string& code, const std::string& message,
                         const std::string& field = {}) {
  throw ApiRefusal{Api::Error(status, code, message, field)};
}

// The 400 for a value the client can correct; `field` is repeated in the body so that the client
// can tell which one.
[[noreturn]] void BadField(const std::string& field, const std::string& message) {
  Refuse(400, "bad_field", message, field);
}

// Empty segments are dropped, so "/v1//boards/" gives the same two parts as "/v1/boards". The
// views point into `path`, whose text must outlive them.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at < path.size()) {
    if (path[at] == '/') {
      ++at;
      continue;
    }
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    out.push_back(path.substr(at, end - at));
    at = end;
  }
  return out;
}

// The path's captures when `path` fits `pattern`.
bool Fits(std::string_view pattern, const std::vector<std::string_view>& path, std::vector<std::string>* captures) {
  // Segments never yields an empty part, which is what makes front() valid below. With the counts
  // equal, both lists can be walked with one index.
  const auto parts = Segments(pattern);
  if (parts.size() != path.size()) return false;
  // Collected aside and moved out only on a full match, so a failed attempt leaves `captures` as
  // it was. The captured text is the raw path segment: percent escapes are not decoded here.
  std::vector<std::string> got;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].front() == '{')
      got.emplace_back(path[i]);
    else if (parts[i] != path[i])
      return false;
  }
  if (captures) *captures = std::move(got);
  return true;
}

// With neither mark present, find_first_of gives npos and substr keeps the whole target.
std::string_view PathOf(std::string_view target) { return target.substr(0, target.find_first_of("?#")); }

// Gives -1 for a character that is no hex digit, which PercentDecode tests before it combines two
// digits.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes a query's name or value: '+' becomes a space and "%41" becomes 4 * 16 + 1 = 65, 'A'. A
// '%' without two hex digits after it is kept as it stands rather than refused.
std::string PercentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
      out += static_cast<char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
      // Skips the two digits; the loop's own ++i passes the '%'.
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits first and decodes afterwards, so an escaped & or = inside a value does not cut it.
// "?span=week&x" gives {"span","week"} and {"x",""}; the order is kept and so are repeated names.
std::vector<std::pair<std::string, std::string>> QueryOf(std::string_view target) {
  std::vector<std::pair<std::string, std::string>> out;
  const size_t q = target.find('?');
  if (q == std::string_view::npos) return out;
  std::string_view rest = target.substr(q + 1);
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    const size_t eq = pair.find('=');
    // Skips the empty pair that "a=1&&b=2" has in its middle.
    if (!pair.empty())
      out.emplace_back(PercentDecode(pair.substr(0, eq)),
                       eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return out;
}

// 1–`most` characters of A–Z a–z 0–9 and `extra`.
bool PlainId(std::string_view s, size_t most, std::string_view extra) {
  // The limit counts bytes, which equal characters here because a byte outside ASCII fails the
  // test below unless `extra` holds it.
  if (s.empty() || s.size() > most) return false;
  return std::all_of(s.begin(), s.end(), [extra](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           extra.find(c) != std::string_view::npos;
  });
}

// 1–32 characters (code points of valid UTF-8), none of them a control character.
bool GoodName(std::string_view s) {
  // Counts code points, not bytes: 32 four-byte characters are 128 bytes and still pass. The lead
  // byte gives the length and the first bits, then each following byte adds six. For C3 A9: C3 &
  // 1F = 3, and 3 << 6 | 29 = E9, one character.
  size_t count = 0;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0;
    size_t length = 0;
    if (c < 0x80) {
      cp = c;
      length = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      length = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      length = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      length = 4;
    } else {
      // A continuation byte in the lead position, or F8 and above.
      return false;
    }
    // A sequence cut off by the end of the string is refused before its missing bytes are read.
    if (i + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    // Covers both control ranges, 00–1F and 80–9F, with DEL (7F) just before the second.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    i += length;
    ++count;
  }
  return count >= 1 && count <= 32;
}

// Parsing with exceptions off gives a discarded value on bad input, which becomes a 400 here; a
// parse exception would reach Handle's last catch and be answered as a 500.
json ParseObject(const std::string& body) {
  json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded()) Refuse(400, "bad_json", "the body is not JSON");
  if (!doc.is_object()) Refuse(400, "bad_json", "the body is not a JSON object");
  return doc;
}

// The reference points into `doc`, so the document must outlive it. A field that is present but
// null is returned, and then fails the type check of the reader that asked.
const json& FieldOf(const json& doc, const char* field) {
  const auto it = doc.find(field);
  if (it == doc.end()) BadField(field, std::string(field) + " is missing");
  return *it;
}

// An empty string passes; callers that need more check the content themselves.
std::string StringField(const json& doc, const char* field) {
  const json& v = FieldOf(doc, field);
  if (!v.is_string()) BadField(field, std::string(field) + " must be a string");
  return v.get<std::string>();
}

// Both bounds are inclusive. A number written with a fraction, even 5.0, is held as floating point
// and refused. `most` must not be negative, as it is cast to unsigned below.
int64_t IntField(const json& doc, const char* field, int64_t least, int64_t most) {
  const json& v = FieldOf(doc, field);
  if (!v.is_number_integer()) BadField(field, std::string(field) + " must be a whole number");
  // A number above INT64_MAX is held unsigned and would change sign in get<int64_t>, 2^64 - 1
  // turning into -1, so it is compared as unsigned before the conversion.
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(most))
    BadField(field, std::string(field) + " is out of range");
  const int64_t value = v.get<int64_t>();
  if (value < least || value > most) BadField(field, std::string(field) + " is out of range");
  return value;
}

double NumberField(const json& doc, const char* field, double least, double most) {
  const json& v = FieldOf(doc, field);
  if (!v.is_number()) BadField(field, std::string(field) + " must be a number");
  const double value = v.get<double>();
  // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
  // refused too.
  if (!(value >= least && value <= most)) BadField(field, std::string(field) + " is out of range");
  return value;
}

// Shared by Register and Rename, so a name accepted by one is accepted by the other.
std::string NameField(const json& doc) {
  std::string name = StringField(doc, "name");
  if (!GoodName(name)) BadField("name", "name must be 1 to 32 characters, none of them a control character");
  return name;
}

// The replace handler puts U+FFFD in place of bytes that are not valid UTF-8; with the default
// handler dump would throw on such a stored string and the request would end as a 500.
ApiReply Json(int status, const json& body) {
  ApiReply r;
  r.status = status;
  r.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
  return r;
}

// The reply of both Register and RedeemLink, the two routes that hand out a token.
json InstallationJson(const Store::Installation& i) {
  return {{"player_id", i.playerId}, {"installation_id", i.installationId}, {"token", i.token}, {"name", i.name}};
}

json RowJson(const Store::Row& r) {
  return {{"player_id", r.playerId}, {"name", r.name}, {"score", r.score}, {"rank", r.rank}};
}

json AchievementStepsJson(const Store::Achievement& a) {
  return {{"current_steps", a.currentSteps}, {"unlocked", a.unlocked}};
}

// Keeps "no value" apart from 0 days: the field is present as null, not left out.
json Nullable(const std::optional<int>& v) { return v ? json(*v) : json(nullptr); }

// Tests an If-None-Match list against one tag, whose quotes are part of the comparison. For
// `W/"a", "b"` the items are `W/"a"` and `"b"`; a leading W/ is dropped, so weak and strong tags
// compare equal, and "*" matches whatever the tag is.
bool TagMatches(std::string_view ifNoneMatch, const std::string& quotedTag) {
  size_t at = 0;
  while (at <= ifNoneMatch.size()) {
    size_t comma = ifNoneMatch.find(',', at);
    // For the last item the comma is put at the end of the text, so `at` then becomes size + 1 and
    // the loop stops.
    if (comma == std::string_view::npos) comma = ifNoneMatch.size();
    std::string_view one = ifNoneMatch.substr(at, comma - at);
    while (!one.empty() && (one.front() == ' ' || one.front() == '\t')) one.remove_prefix(1);
    while (!one.empty() && (one.back() == ' ' || one.back() == '\t')) one.remove_suffix(1);
    if (one.substr(0, 2) == "W/") one.remove_prefix(2);
    if (one == "*" || one == quotedTag) return true;
    at = comma + 1;
  }
  return false;
}

}  // namespace

// Lives for one Handle call and refers to its request instead of copying it. Handle fills it in by
// member order, so the order here matters.
struct Api::Context {
  const ApiRequest& request;
  std::vector<std::string> captures;
  std::vector<std::pair<std::string, std::string>> query;
  std::string player;  // the token's, when the route needs one

  // Gives the first of repeated names, and null when the name is absent; a name given without a
  // value yields an empty string. The pointer is into `query`.
  const std::string* Query(std::string_view name) const {
    for (const auto& [k, v] : query)
      if (k == name) return &v;
    return nullptr;
  }
};

// Three separate limiters: one per player id, one per peer address, and one per address for the
// routes that create an installation.
Api::Api(Store& store, Pool& pool, const Settings& settings, Metrics& metrics)
    : store_(store),
      pool_(pool),
      settings_(settings),
      metrics_(metrics),
      players_(settings.player),
      addresses_(settings.address),
      registrations_(settings.registration) {}

// The error shape of the API: a fixed code for programs, a message for people, and `field` only
// when one is to blame.
ApiReply Api::Error(int status, const std::string& code, const std::string& message, const std::string& field) {
  json body = {{"error", code}, {"message", message}};
  if (!field.empty()) body["field"] = field;
  return Json(status, body);
}

// Needs no body, so the body's cap can be known from the result. A path that fits nothing keeps
// the index Route starts with; Handle reads -1 as a 404 and -2 as a 405.
Api::Route Api::Match(const Settings& settings, const std::string& method, const std::string& target) {
  const auto path = Segments(PathOf(target));
  Route route;
  for (size_t i = 0; i < std::size(kRoutes); ++i) {
    const RouteDef& def = kRoutes[i];
    // Captures are not wanted yet; Handle runs Fits again on the chosen row to get them.
    if (!Fits(def.pattern, path, nullptr)) continue;
    route.pattern = def.pattern;
    if (method != def.method) {
      route.index = -2;  // the path is known: 405 unless another method fits
      // The search goes on because another row may have the same path with the right method:
      // DELETE on a saved game first meets the GET and PUT rows.
      continue;
    }
    route.index = static_cast<int>(i);
    // A saved game travels as base64 inside JSON and has its own cap; the decoded size is checked
    // again in CommitSave.
    route.bodyCap = def.flags & kSaveBody ? settings.SaveBodyCap() : settings.bodyCap;
    route.needsDatabase = !(def.flags & kNoDatabase);
    return route;
  }
  // Reached for 404 and 405, which still need a cap for whatever body comes with them.
  route.bodyCap = settings.bodyCap;
  return route;
}

// The checks run in a fixed order: route, address limit, token, player limit, ownership,
// idempotency key. Each one that fails ends the request before the next, so Dispatch can rely on
// c.player being set on a kToken route.
ApiReply Api::Handle(const Route& route, const ApiRequest& request) {
  if (route.index == -1) return Error(404, "not_found", "no such route");
  if (route.index == -2) {
    ApiReply r = Error(405, "method_not_allowed", "the route exists for other methods");
    // Built from the table, so it follows the rows: the path of one saved game gives "GET, PUT,
    // DELETE".
    std::string allow;
    for (const RouteDef& def : kRoutes)
      if (route.pattern == def.pattern) allow += (allow.empty() ? "" : ", ") + std::string(def.method);
    r.headers.emplace_back("Allow", allow);
    return r;
  }
  const RouteDef& def = kRoutes[route.index];
  Context c{request, {}, QueryOf(request.target), {}};
  // Cannot fail for a route that Match chose for this same target; it is run for the captures.
  Fits(def.pattern, Segments(PathOf(request.target)), &c.captures);
  try {
    if (!(def.flags & kNoLimit)) {
      // Take returns the seconds to wait, 0 meaning go on. The registration limiter is asked only
      // once the address limiter has agreed, so a request refused by the first does not count
      // against the second.
      int wait = addresses_.Take(request.peer);
      if (wait == 0 && (def.flags & kRegister)) wait = registrations_.Take(request.peer);
      if (wait > 0) {
        metrics_.CountRateLimited();
        ApiReply r = Error(429, "rate_limited", "too many requests from this address");
        r.headers.emplace_back("Retry-After", std::to_string(wait));
        return r;
      }
    }
    if (def.flags & kToken) {
      // The scheme is compared without regard to case over the 7 characters of "bearer ", space
      // included. The length is tested first so that begin() + 7 stays inside the header.
      std::string_view auth = request.authorization;
      if (auth.size() < 7 || !std::equal(auth.begin(), auth.begin() + 7, "bearer ", [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
          }))
        Refuse(401, "unauthorized", "a token is needed");
      const std::string token(auth.substr(7));
      // The store tells a malformed token from a known one without the database.
      const auto player = store_.Authenticate(token);
      if (!player) Refuse(401, "unauthorized", "the token is not known");
      c.player = *player;
      // The player's limit can come only after Authenticate, since the token is what names the
      // player.
      if (const int wait = players_.Take(c.player); wait > 0) {
        metrics_.CountRateLimited();
        ApiReply r = Error(429, "rate_limited", "too many requests from this player");
        r.headers.emplace_back("Retry-After", std::to_string(wait));
        return r;
      }
      if ((def.flags & kOwnPlayer) && c.captures.at(0) != c.player)
        Refuse(403, "forbidden", "the route names another player");
      // An absent key is allowed and reaches the store as an empty string. The check applies to
      // token routes, the ones whose cases pass the key on.
      if (!request.idempotencyKey.empty() && !PlainId(request.idempotencyKey, 64, "_-"))
        BadField("Idempotency-Key", "Idempotency-Key must be 1 to 64 characters of A-Z a-z 0-9 _ -");
    }
    return Dispatch(route, c);
  } catch (const ApiRefusal& refusal) {
    return refusal.reply;
  } catch (const DbUnavailable& e) {
    // Must stand before the std::exception handler if DbUnavailable derives from it, or an outage
    // would be answered as a 500 without Retry-After. The health route keeps its own body shape so
    // that its readers see "status" in both outcomes.
    Log(LogLevel::Warn, "db_unavailable", {{"route", route.pattern}, {"what", e.what()}});
    ApiReply r = route.pattern == "/healthz" ? Json(503, {{"status", "unavailable"}})
                                             : Error(503, "unavailable", "the database cannot be reached now");
    r.headers.emplace_back("Retry-After", std::to_string(settings_.retryAfterS));
    return r;
  } catch (const std::exception& e) {
    // The details go to the log only; the client gets a fixed text.
    Log(LogLevel::Error, "internal_error", {{"route", route.pattern}, {"what", e.what()}});
    return Error(500, "internal", "the server did not expect this");
  }
}

// Runs inside Handle's try, so the cases refuse by throwing and let the store's exceptions pass.
// Captures are read by position: 0 is the board or player id, 1 the achievement, event or saved
// game, 2 the version.
ApiReply Api::Dispatch(const Route& route, Context& c) {
  const RouteDef& def = kRoutes[route.index];
  const std::string& key = c.request.idempotencyKey;
  switch (def.kind) {
    case Kind::Register: {
      const json doc = ParseObject(c.request.body);
      return Json(201, InstallationJson(store_.Register(NameField(doc))));
    }
    case Kind::RedeemLink: {
      const json doc = ParseObject(c.request.body);
      const std::string code = StringField(doc, "code");
      // Bounds the code's length before the store is asked; its form is left to the lookup, which
      // answers 404.
      if (code.size() > 32) BadField("code", "code is too long");
      const auto installation = store_.RedeemLinkCode(code);
      if (!installation) Refuse(404, "unknown_code", "the link code is unknown, used or expired");
      return Json(201, InstallationJson(*installation));
    }
    case Kind::MakeLinkCode: {
      const Store::LinkCode code = store_.MakeLinkCode(c.player);
      return Json(201, {{"code", code.code}, {"expires_in_s", code.expiresInS}});
    }
    case Kind::SignIn: {
      const Store::SignIn s = store_.SignInNow(c.player);
      return Json(
          200,
          {{"player_id", s.playerId}, {"name", s.name}, {"days_since_last_played", Nullable(s.daysSinceLastPlayed)}});
    }
    case Kind::Rename: {
      const json doc = ParseObject(c.request.body);
      const std::string name = NameField(doc);
      if (!store_.Rename(c.player, name)) Refuse(404, "not_found", "no such player");
      return Json(200, {{"name", name}});
    }
    case Kind::Stats:
      return Json(200, {{"days_since_last_played", Nullable(store_.DaysSinceLastPlayed(c.player))}});
    case Kind::Profiles: {
      std::vector<std::string> ids;
      if (const std::string* list = c.Query("ids")) {
        std::string_view rest = *list;
        // Walks the list at its commas and skips empty items, so "a,,b" asks for two ids. A
        // missing or empty `ids` gives an empty list, not a refusal.
        while (!rest.empty()) {
          const size_t comma = rest.find(',');
          const std::string_view id = rest.substr(0, comma);
          if (!id.empty()) {
            if (!PlainId(id, 64, "_-")) BadField("ids", "ids must be player ids, separated by commas");
            ids.emplace_back(id);
          }
          if (comma == std::string_view::npos) break;
          rest.remove_prefix(comma + 1);
        }
      }
      // Counted after the empty items are dropped; repeated ids count each time.
      if (ids.size() > 100) BadField("ids", "at most 100 ids");
      json players = json::array();
      for (const auto& p : store_.Profiles(ids)) players.push_back({{"player_id", p.playerId}, {"name", p.name}});
      return Json(200, {{"players", players}});
    }
    case Kind::Boards: {
      json boards = json::array();
      for (const BoardInfo& b : GameBoards()) boards.push_back({{"board_id", b.id}, {"title", b.title}});
      return Json(200, {{"boards", boards}, {"week", Store::CurrentWeek()}});
    }
    case Kind::SubmitScore: {
      const BoardInfo* board = FindBoard(c.captures.at(0));
      if (!board) Refuse(404, "unknown_board", "no such board");
      const json doc = ParseObject(c.request.body);
      const std::string player = StringField(doc, "player_id");
      // The body names the player as well as the token, and the two must agree; the store is then
      // given the token's.
      if (player != c.player) Refuse(403, "forbidden", "a score can only be sent in the token's own name");
      // 2^53 - 1 = 9007199254740991 is the largest bound under which each whole number is exact in
      // a double, so a client that reads JSON numbers as doubles gets the score unchanged.
      const int64_t score = IntField(doc, "score", 0, (int64_t{1} << 53) - 1);
      const Store::Best best = store_.SubmitScore(board->id, c.player, score, key);
      return Json(200, {{"best", best.best}, {"week_best", best.weekBest}});
    }
    case Kind::Scores: {
      const BoardInfo* board = FindBoard(c.captures.at(0));
      if (!board) Refuse(404, "unknown_board", "no such board");
      const std::string* spanText = c.Query("span");
      const std::string span = spanText ? *spanText : "all";
      if (span != "all" && span != "week") BadField("span", "span must be all or week");
      const std::string* startText = c.Query("start");
      const std::string start = startText ? *startText : "top";
      if (start != "top" && start != "player") BadField("start", "start must be top or player");
      int count = 25;
      if (const std::string* countText = c.Query("count")) {
        // from_chars stops at the first character that does not fit, so the end must be compared
        // as well: "25x" parses as 25 but is refused. An empty value fails with an error code.
        const auto [end, ec] = std::from_chars(countText->data(), countText->data() + countText->size(), count);
        if (ec != std::errc() || end != countText->data() + countText->size() || count < 1 || count > 100)
          BadField("count", "count must be a whole number from 1 to 100");
      }
      const Store::Span s = span == "week" ? Store::Span::Week : Store::Span::All;
      const std::string& boardId = board->id;
      Store::Page page;
      const std::string* token = c.Query("page_token");
      // A page token wins over `start`, since it already holds the offset. An empty one counts as
      // absent, so the empty next_page_token of a last page can be sent back and gives a first
      // page again.
      if (token && !token->empty()) {
        // The token is read against the key, the board and the span, so one made for "week" does
        // not page through "all".
        const auto offset = ReadPageToken(settings_.pageTokenKey, *token, boardId, span);
        if (!offset) BadField("page_token", "the page token is not one of this board and span");
        page = store_.TopPage(boardId, s, *offset, count, c.player);
      } else if (start == "player") {
        page = store_.PlayerPage(boardId, s, count, c.player);
      } else {
        page = store_.TopPage(boardId, s, 0, count, c.player);
      }
      json rows = json::array();
      for (const auto& r : page.rows) rows.push_back(RowJson(r));
      // `player` is null when the page has no row for the player, and a negative nextOffset
      // becomes an empty next_page_token: the end of the list.
      return Json(200, {{"board_id", boardId},
                        {"title", board->title},
                        {"span", span},
                        {"total", page.total},
                        {"scores", rows},
                        {"player", page.player ? RowJson(*page.player) : json(nullptr)},
                        {"next_page_token",
                         page.nextOffset < 0 ? std::string()
                                             : MakePageToken(settings_.pageTokenKey, boardId, span, page.nextOffset)}});
    }
    case Kind::Achievements: {
      json list = json::array();
      for (const auto& a : store_.Achievements(c.player))
        list.push_back({{"achievement_id", a.id},
                        {"name", a.name},
                        {"description", a.description},
                        {"total_steps", a.totalSteps},
                        {"current_steps", a.currentSteps},
                        {"unlocked", a.unlocked}});
      return Json(200, {{"achievements", list}});
    }
    // The two differ only in the field they read: `percent` may be a fraction from 0 to 100,
    // `steps` is a whole number from 1 to 10000, which fits an int.
    case Kind::Progress:
    case Kind::IncrementAchievement: {
      const std::string& id = c.captures.at(1);
      // An id too long is answered like an unknown one, with a 404, and the body is not read.
      if (id.size() > 64) Refuse(404, "not_found", "no such achievement");
      const json doc = ParseObject(c.request.body);
      std::optional<Store::Achievement> a;
      if (def.kind == Kind::Progress)
        a = store_.ReportProgress(c.player, id, NumberField(doc, "percent", 0, 100), key);
      else
        a = store_.Increment(c.player, id, static_cast<int>(IntField(doc, "steps", 1, 10000)), key);
      if (!a) Refuse(404, "not_found", "no such achievement");
      return Json(200, AchievementStepsJson(*a));
    }
    case Kind::IncrementEvent: {
      const std::string& id = c.captures.at(1);
      // Unlike achievements, an event id with a wrong form is a 400: the characters are checked
      // here, before the body.
      if (!PlainId(id, 64, "_.-")) BadField("event_id", "an event id is 1 to 64 characters of A-Z a-z 0-9 _ . -");
      const json doc = ParseObject(c.request.body);
      const int steps = static_cast<int>(IntField(doc, "steps", 1, 10000));
      return Json(200, {{"count", store_.IncrementEvent(c.player, id, steps, key)}});
    }
    case Kind::ListSaves:
      return Json(200, {{"saves", MetasJson(store_.ListSaves(c.player))}});
    case Kind::Heads:
    case Kind::ReadVersion:
    case Kind::CommitSave:
    case Kind::Resolve:
    case Kind::DeleteSave: {
      // The five routes of one saved game share this check of the name, then part by kind;
      // DeleteSave is what remains after the four ifs.
      const std::string& name = c.captures.at(1);
      if (!PlainId(name, 64, "_.-")) BadField("name", "a saved game's name is 1 to 64 characters of A-Z a-z 0-9 _ . -");
      if (def.kind == Kind::Heads) {
        const auto heads = store_.Heads(c.player, name);
        // A saved game without heads is reported as missing, so a 200 has at least one.
        if (heads.empty()) Refuse(404, "not_found", "no such saved game");
        return Json(200, {{"name", name}, {"heads", MetasJson(heads)}});
      }
      if (def.kind == Kind::ReadVersion) {
        const std::string& text = c.captures.at(2);
        int64_t version = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), version);
        // Refuses "3x", an empty text, a number too large for int64_t, and 0 or less.
        if (ec != std::errc() || end != text.data() + text.size() || version < 1)
          BadField("version", "a version is a whole number from 1");
        std::vector<uint8_t> bytes;
        std::string sha;
        // The first two cases need no break because Refuse does not return. Corrupt is logged
        // before the refusal, as Handle does not log an ApiRefusal.
        switch (store_.ReadVersion(c.player, name, version, bytes, sha)) {
          case Store::ReadResult::NotFound:
            Refuse(404, "not_found", "no such saved game or version");
          case Store::ReadResult::Corrupt:
            Log(LogLevel::Error, "save_corrupt", {{"player", c.player}, {"name", name}, {"version", text}});
            Refuse(500, "corrupt", "the stored bytes do not match their SHA-256");
          case Store::ReadResult::Ok:
            break;
        }
        ApiReply r;
        r.contentType = "application/octet-stream";
        // The raw bytes are the body, not base64 in JSON as in CommitSave; the hash goes in a
        // header so that the client can check them.
        r.body.assign(bytes.begin(), bytes.end());
        r.headers.emplace_back("X-Content-SHA256", sha);
        return r;
      }
      if (def.kind == Kind::CommitSave) {
        const json doc = ParseObject(c.request.body);
        // 0 is accepted here although readable versions start from 1. INT64_MAX as the upper bound
        // leaves only the type's own limit.
        const int64_t basedOn = IntField(doc, "based_on", 0, INT64_MAX);
        const int64_t playTime = IntField(doc, "play_time_ms", 0, INT64_MAX);
        const std::string description = StringField(doc, "description");
        if (description.size() > 256) BadField("description", "description is over 256 bytes");
        const std::string data = StringField(doc, "data");
        const auto bytes = FromBase64(data, false);
        if (!bytes) BadField("data", "data must be base64");
        // Measures the decoded bytes, not the base64 text, which is about a third longer: 3 bytes
        // take 4 characters.
        if (bytes->size() > settings_.saveBytesCap) Refuse(413, "too_large", "the saved game is over its cap");
        std::string sha = StringField(doc, "sha256");
        std::transform(sha.begin(), sha.end(), sha.begin(), [](char ch) { return std::tolower(ch); });
        // The hash is taken over the decoded bytes and compared before the commit, so data damaged
        // on the way is refused and not stored.
        if (sha != Sha256Hex(bytes->data(), bytes->size())) BadField("sha256", "sha256 is not that of the bytes");
        const Store::Commit commit = store_.CommitSave(c.player, name, basedOn, playTime, description, *bytes, key);
        // A conflict is still a 200: the client learns of it from `conflict` and the heads, and
        // can settle it with the resolve route.
        return Json(200,
                    {{"version", commit.version}, {"conflict", commit.conflict}, {"heads", MetasJson(commit.heads)}});
      }
      if (def.kind == Kind::Resolve) {
        const json doc = ParseObject(c.request.body);
        const int64_t keep = IntField(doc, "keep", 1, INT64_MAX);
        if (!store_.Resolve(c.player, name, keep, key))
          Refuse(404, "not_found", "keep is not a head of this saved game");
        // The heads are read again after the change, so the reply shows the state once Resolve has
        // run.
        return Json(200, {{"heads", MetasJson(store_.Heads(c.player, name))}});
      }
      store_.DeleteSave(c.player, name, key);
      ApiReply r;
      // No content, so the type is cleared too. The reply is the same whatever the store found to
      // delete.
      r.status = 204;
      r.contentType.clear();
      return r;
    }
    case Kind::Config: {
      const Store::Config config = store_.RemoteConfig();
      // The quotes belong to the tag in HTTP, so they are added before both the header and the
      // comparison.
      const std::string tag = "\"" + config.etag + "\"";
      ApiReply r;
      r.headers.emplace_back("ETag", tag);
      // no-cache lets a client keep the reply but makes it ask again before using it, which is
      // what leads to the 304 below.
      r.headers.emplace_back("Cache-Control", "no-cache");
      if (!c.request.ifNoneMatch.empty() && TagMatches(c.request.ifNoneMatch, tag)) {
        // The ETag and Cache-Control headers are already set and stay on the 304; only the body
        // and its type are left out.
        r.status = 304;
        r.contentType.clear();
        return r;
      }
      r.body = config.body;
      return r;
    }
    case Kind::Health: {
      const int schema = SchemaVersionOf(pool_);
      // Reading the schema version also proves that the database answers: if it cannot be reached,
      // the exception goes to Handle, which gives the same 503 body.
      if (schema != SchemaVersionWanted()) {
        ApiReply r = Json(503, {{"status", "unavailable"}});
        r.headers.emplace_back("Retry-After", std::to_string(settings_.retryAfterS));
        return r;
      }
      return Json(200, {{"status", "ok"}, {"schema", schema}});
    }
    case Kind::Metrics: {
      // Takes the pool's numbers at the moment of the request and hands them to Render beside the
      // counters; no query is made, in keeping with kNoDatabase.
      const Pool::Use use = pool_.use();
      ApiReply r;
      r.contentType = "text/plain; version=0.0.4";
      r.body = metrics_.Render({use.size, use.busy, use.idle});
      return r;
    }
  }
  // The cases above return or throw, so this is reached only by a Kind without a case.
  return Error(500, "internal", "the server did not expect this");
}

}  // namespace server
