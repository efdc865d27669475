// XBoard games played to their end a few half-moves before the fifty-move rule: the engine plays
// the mate the clock still leaves room for, against each defence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/forced_mate.h"
#include "protocol/xboard_session.h"

namespace {

// A reply after which the side that moved is not mated by the hundredth half-move, when there is
// one; else the first.
std::string Defence(const GameBoard& game, const std::vector<std::string>& replies) {
  for (const std::string& reply : replies) {
    GameBoard next(game);
    next.play(reply);
    MateMemo memo;
    if (!MatesWithin(next, FiftyMoveClock - next.board.halfMoveClock, &memo)) return reply;
  }
  return replies.front();
}

using XBoardMateSession = XBoardSessionBase;

TEST_F(XBoardMateSession, AMateInThreeFromHalfMove94IsPlayedAgainstEachFirstDefence) {
  // The mate lands on half-move 99. The engine once played Rg1 here, misled by a mate the table
  // held for the same position at a lower clock, and the game ended in stalemate.
  const std::string fen = "6k1/8/4K3/8/8/8/8/R7 w - - 94 120";
  const std::string result = "1-0 {White mates}";
  start(ShippedNetworkIni());
  std::size_t defences = 1;
  for (std::size_t defence = 0; defence < defences; ++defence) {
    SCOPED_TRACE("defence " + std::to_string(defence));
    send("new");
    send("force");
    send("setboard " + fen);
    send("sd 14");
    send("go");
    GameBoard game(fen);
    // White moves on half-moves 94, 96 and 98; Black first plays the defence of this game, then the
    // best it has.
    for (int turn = 0; turn < 3 && !IsCheckmate(&game.board); ++turn) {
      const std::string played = move();
      ASSERT_TRUE(game.play(played)) << played;
      if (IsCheckmate(&game.board)) break;
      const std::vector<std::string> replies = game.moves();
      ASSERT_FALSE(replies.empty()) << "stalemate after " << played;
      if (turn == 0) defences = replies.size();
      const std::string reply =
          turn == 0 ? replies[defence % replies.size()] : Defence(game, replies);
      ASSERT_TRUE(game.play(reply));
      send(reply);
    }
    ASSERT_TRUE(IsCheckmate(&game.board));
    EngineLine line;
    std::vector<EngineLine> seen;
    ASSERT_TRUE(engine->readUntil(result, SearchBoundMs, &line, &seen)) << engine->errorOutput();
    for (const EngineLine& l : seen)
      EXPECT_TRUE(IsThinkingLine(l.text) || l.text == result) << l.text;
    send("result " + result);
  }
  EXPECT_GT(defences, 1u);
}

}  // namespace
