// A leaderboard's next-page token: base64url of "board span offset" and a
// MAC of it under the server's key, so a token is good only for the board
// and span it came from, and every server with the same key reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

std::string MakePageToken(std::string_view key, std::string_view board, std::string_view span, int64_t offset);
// The offset, or nullopt when the token is not one of ours for this board and span.
std::optional<int64_t> ReadPageToken(std::string_view key, std::string_view token, std::string_view board,
                                     std::string_view span);

}  // namespace server
