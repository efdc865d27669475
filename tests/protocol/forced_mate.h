// A small solver of forced mates for judging the real program's moves in endings with few men:
// exhaustive, with the fifty-move rule, memoised by position and half-moves left.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "board/board_testing.h"
#include "search/line_draws.h"

using MateMemo = std::map<std::pair<u64, int>, bool>;
inline bool MatesWithin(const GameBoard& position, int plies, MateMemo* memo);

// Whether the side to move is checkmated within `plies` half-moves whatever it plays, the game
// drawn at the hundredth half-move unless the side to move is checkmated there.
inline bool IsMatedWithin(const GameBoard& position, int plies, MateMemo* memo) {
  if (IsCheckmate(&position.board)) return true;
  const std::vector<std::string> replies = position.moves();
  if (plies < 2 || replies.empty() || position.board.halfMoveClock >= FiftyMoveClock) return false;
  for (const std::string& reply : replies) {
    GameBoard next(position);
    next.play(reply);
    if (!MatesWithin(next, plies - 1, memo)) return false;
  }
  return true;
}

// Whether the side to move mates within `plies` half-moves against every defence.
inline bool MatesWithin(const GameBoard& position, int plies, MateMemo* memo) {
  if (plies < 1 || position.board.halfMoveClock >= FiftyMoveClock) return false;
  const std::pair<u64, int> key{position.board.key, plies};
  if (auto known = memo->find(key); known != memo->end()) return known->second;
  bool mates = false;
  for (const std::string& move : position.moves()) {
    GameBoard after(position);
    after.play(move);
    if ((mates = IsMatedWithin(after, plies - 1, memo))) break;
  }
  (*memo)[key] = mates;
  return mates;
}
