// UCI sessions on what the info lines say of the search: a score that is only a bound says so,
// every other is exact, and an exact mate is a real one; no principal variation runs on past the
// end of the game (the third occurrence of a position, or the hundredth half-move without capture
// or pawn move), nor is a mate claimed or played for that the fifty-move count leaves no room for;
// one that it leaves room for is found after the same ending was searched at a higher count, and
// named where a capture makes the room.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/uci_session.h"
#include "protocol/forced_mate.h"
#include "search/line_draws.h"

namespace {


std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The moves after "pv" in an info line.
std::vector<std::string> PvOf(const std::string& line) {
  std::size_t at = line.find(" pv ");
  return at == std::string::npos ? std::vector<std::string>{} : Words(line.substr(at + 4));
}

// The index of the first move of the pv made after the game was over, -1 when there is none:
// the game from the FEN with its moves, then the pv, judged with the board code.
int MoveAfterTheGameEnded(const std::string& fen, const std::vector<std::string>& game,
                          const std::vector<std::string>& pv) {
  GameBoard board(fen);
  // Every position of the game counts: one before a capture or pawn move never comes back.
  std::map<u64, int> seen{{board.board.key, 1}};
  for (const std::string& move : game) {
    EXPECT_TRUE(board.play(move)) << move;
    ++seen[board.board.key];
  }
  for (std::size_t i = 0; i < pv.size(); ++i) {
    if (!board.play(pv[i])) {
      ADD_FAILURE() << "illegal pv move " << pv[i];
      return -1;
    }
    const bool drawn = ++seen[board.board.key] >= 3 || board.board.halfMoveClock >= 100;
    if (drawn && i + 1 < pv.size()) return static_cast<int>(i) + 1;
  }
  return -1;
}

// The mate an info line claims, in moves (negative: the side to move is mated), 0 for none.
int ClaimedMate(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  for (std::size_t i = 0; i + 2 < words.size(); ++i)
    if (words[i] == "score" && words[i + 1] == "mate") return std::atoi(words[i + 2].c_str());
  return 0;
}

class UciPvSession : public UciSession {
 protected:
  // Searches the position to the depth and judges every line: a mate claimed fits the clock,
  // no pv runs past the end of the game, and the last line names exactly the expected mate
  // (0: none), which the move played starts whatever the defence.
  void ExpectMateSearch(const std::string& fen, int depth, int mate) {
    SCOPED_TRACE(fen);
    const GameBoard position(fen);
    const int clock = position.board.halfMoveClock;
    engine->sendLine("position fen " + fen);
    engine->sendLine("go depth " + std::to_string(depth));
    std::vector<EngineLine> seen;
    const std::string best = BestMoveOf(bestMove(120000, &seen).text);
    std::string last;
    for (const EngineLine& line : seen) {
      if (line.text.find(" score ") == std::string::npos) continue;
      last = line.text;
      const int claimed = ClaimedMate(line.text);
      const int plies = claimed > 0 ? 2 * claimed - 1 : -2 * claimed;
      if (claimed != 0) {
        EXPECT_LE(clock + plies, FiftyMoveClock) << line.text;
      }
      EXPECT_EQ(MoveAfterTheGameEnded(fen, {}, PvOf(line.text)), -1) << line.text;
    }
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(ClaimedMate(last), mate) << last;
    if (mate != 0) {
      EXPECT_EQ(last.find("bound"), std::string::npos) << last;
    }
    if (mate <= 0) return;
    GameBoard after(position);
    ASSERT_TRUE(after.play(best)) << best;
    MateMemo memo;
    EXPECT_TRUE(IsMatedWithin(after, 2 * mate - 2, &memo)) << best;
  }
};

class UciPvGameSession : public UciSession {
 protected:
  // Searches the game's first position and the position after each of its moves, as an
  // interface does in a game, and judges every pv written; with one line the ponder move is
  // the second move of the last pv.
  void SearchEveryPosition(const std::string& fen, const std::vector<std::string>& game,
                           const std::string& go, int lines) {
    engine->sendLine("setoption name MultiPV value " + std::to_string(lines));
    for (std::size_t played = 0; played <= game.size(); ++played) {
      std::vector<std::string> moves(game.begin(), game.begin() + played);
      std::string position = "position fen " + fen;
      if (!moves.empty()) position += " moves";
      for (const std::string& move : moves) position += " " + move;
      SCOPED_TRACE(position);
      engine->sendLine(position);
      engine->sendLine(go);
      std::vector<EngineLine> seen;
      const std::vector<std::string> best = Words(bestMove(60000, &seen).text);
      std::vector<std::string> lastPv;
      for (const EngineLine& line : seen) {
        std::vector<std::string> pv = PvOf(line.text);
        if (pv.empty()) continue;
        EXPECT_EQ(MoveAfterTheGameEnded(fen, moves, pv), -1) << line.text;
        lastPv = pv;
      }
      if (lines > 1 || lastPv.empty()) continue;
      ASSERT_GE(best.size(), 2u);
      EXPECT_EQ(best[1], lastPv[0]);
      if (lastPv.size() > 1) {
        ASSERT_EQ(best.size(), 4u) << seen.back().text;
        EXPECT_EQ(best[3], lastPv[1]);
      } else {
        EXPECT_EQ(best.size(), 2u) << seen.back().text;
      }
    }
  }
};

TEST_F(UciPvSession, AScoreThatIsOnlyABoundSaysSoAndExactMatesAreReal) {
  // Black mates in 3. Depth 4 of the search fails low three times and depth 5 fails high three
  // times on the way; those scores were once written as exact mates in 137, 132, 107 and 7.
  start(ShippedNetworkIni());
  engine->sendLine("position fen 8/8/6pk/4P2p/6b1/4P1P1/3q3P/4NK2 b - - 21 59");
  engine->sendLine("go depth 9");
  std::vector<EngineLine> seen;
  EXPECT_EQ(BestMoveOf(bestMove(60000, &seen).text), "d2e2");
  int exactMates = 0;
  for (const EngineLine& line : seen) {
    std::vector<std::string> words = Words(line.text);
    for (std::size_t i = 0; i + 3 < words.size(); ++i) {
      if (words[i] != "score" || words[i + 1] != "mate") continue;
      const std::string& next = words[i + 3];
      if (next == "lowerbound" || next == "upperbound") continue;
      EXPECT_EQ(words[i + 2], "3") << line.text;
      ++exactMates;
    }
  }
  EXPECT_GT(exactMates, 0);
}

TEST_F(UciPvSession, ScoresInsideTheWindowAndTheLastLineOfEveryDepthAreExact) {
  // With one line only a fail high is a bound, and the search of its depth goes on to an
  // exact line; each MultiPV line is searched until its score falls inside its own window.
  // These lines were once marked as bounds when any result under them was one.
  struct Case {
    const char* fen;
    int depth;
    int lines;
  } cases[] = {
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 12, 1},
      {"r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7", 9, 1},
      {"3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - - 0 1", 9, 1},
      {"1nk1r1r1/pp2n1pp/4p3/q2pPp1N/b1pP1P2/B1P2R2/2P1B1PP/R2Q2K1 w - - 0 1", 9, 1},
      {"4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8 w - - 0 1", 9, 1},
      {"3rr1k1/pp3pp1/1qn2np1/8/3p4/PP1R1P2/2P1NQPP/R1B3K1 b - - 0 1", 9, 1},
      {"r1b1k2r/ppppqppp/2n2n2/2b1p3/2B1P3/2N2N2/PPPPQPPP/R1B1K2R w KQkq - 6 6", 8, 3},
      {"2r3k1/pppR1pp1/4p3/4P1P1/5P2/1P4K1/P1P5/8 w - - 0 1", 8, 3},
      {"2kr1bnr/pbpq4/2n1pp2/3p3p/3P1P1B/2N2N1Q/PPP3PP/2KR1B1R w - - 0 1", 8, 3},
      {"r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1", 8, 3},
  };
  start(ShippedNetworkIni());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " depth " + std::to_string(c.depth));
    engine->sendLine("setoption name MultiPV value " + std::to_string(c.lines));
    engine->sendLine(std::string("position fen ") + c.fen);
    engine->sendLine("go depth " + std::to_string(c.depth));
    std::vector<EngineLine> seen;
    bestMove(120000, &seen);
    // The last line of each depth and MultiPV index.
    std::map<std::pair<int, std::string>, std::string> last;
    for (const EngineLine& line : seen) {
      const std::vector<std::string> words = Words(line.text);
      std::string depth, index, bound;
      for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == "depth") depth = words[i + 1];
        if (words[i] == "multipv") index = words[i + 1];
        if (words[i] == "lowerbound" || words[i] == "upperbound") bound = words[i];
      }
      if (words.size() < 2 || words[1] != "time") continue;
      // Only a pass that fails high reports a line of one that failed.
      if (c.lines == 1) {
        EXPECT_NE(bound, "upperbound") << line.text;
      } else {
        EXPECT_EQ(bound, "") << line.text;
      }
      last[{std::atoi(depth.c_str()), index}] = line.text;
    }
    ASSERT_FALSE(last.empty());
    for (const auto& [key, text] : last) EXPECT_EQ(text.find("bound"), std::string::npos) << text;
    EXPECT_EQ(last.rbegin()->first.first, c.depth);
  }
}

TEST_F(UciPvGameSession, NoPvRunsPastTheThirdOccurrenceOfAPosition) {
  // Black, a knight down and facing mate on the back rank, checks for ever: after the last move
  // here Qe1+ brings the first position back a third time. The table knows how the game went
  // on from there before.
  const std::string fen = "7k/RR4pp/8/8/8/N7/6P1/4q1K1 w - - 0 40";
  const std::vector<std::string> game = {"g1h2", "e1h4", "h2g1", "h4e1",
                                         "g1h2", "e1h4", "h2g1"};
  for (int lines : {1, 3}) {
    SCOPED_TRACE(lines);
    start(ShippedNetworkIni());
    SearchEveryPosition(fen, game, "go depth 8", lines);
  }
}

TEST_F(UciPvGameSession, NoPvRunsPastTheFiftyMoveCount) {
  // A rook and bishop against a rook, moves from half-move 90 to 98 without a capture or pawn
  // move, the rook going to and fro at the end.
  const std::string fen = "8/3k4/8/8/3B4/4K3/2R5/6r1 w - - 90 120";
  const std::vector<std::string> game = {"e3e4", "g1e1", "e4d5", "d7e8",
                                         "c2c8", "e8d7", "c8c2", "d7e8"};
  for (int lines : {1, 3}) {
    SCOPED_TRACE(lines);
    start(ShippedNetworkIni());
    SearchEveryPosition(fen, game, "go depth 9", lines);
  }
}

TEST_F(UciPvSession, NoMateIsClaimedOrPlayedForThatTheClockLeavesNoRoomFor) {
  // In each group the fastest mate lands before the hundredth half-move, on it, and (in the last
  // row) after it. The rows of a group share one engine, so the table holds the mates of the rows
  // before, and those mates once cut where the clock had no room for them. The first row, in a fresh engine, is where a mate in three was played past for a
  // draw.
  struct Row {
    const char* fen;
    int depth;
    int mate;  // the last line's exact mate, in moves; 0: none claimed
  };
  struct Group {
    bool deep;  // a search of a second or so in the release build
    std::vector<Row> rows;
  };
  const std::vector<Group> groups = {
      {false,
       {{"6k1/8/4K3/8/8/8/8/R7 w - - 94 120", 14, 3},
        {"6k1/8/4K3/8/8/8/8/R7 w - - 93 120", 14, 3},
        {"6k1/8/4K3/8/8/8/8/R7 w - - 95 120", 14, 3},
        {"6k1/8/4K3/8/8/8/8/R7 w - - 96 120", 14, 0}}},
      // Eleven moves from half-move 84 come after the fifty-move rule has drawn the game.
      {true, {{"8/8/8/8/R3K3/8/k7/8 b - - 84 120", 18, 0}}},
      {false,
       {{"8/1k6/8/2K5/8/8/8/4Q3 w - - 93 120", 12, 3},
        {"8/1k6/8/2K5/8/8/8/4Q3 w - - 95 120", 12, 3},
        {"8/1k6/8/2K5/8/8/8/4Q3 w - - 97 120", 12, 0}}},
      {true,
       {{"8/8/8/8/8/8/2k5/K6Q w - - 89 120", 14, 5},
        {"8/8/8/8/8/8/2k5/K6Q w - - 91 120", 14, 5},
        {"8/8/8/8/8/8/2k5/K6Q w - - 93 120", 14, 0}}},
      {true,
       {{"8/8/8/8/8/8/1k6/4K2Q b - - 86 120", 14, -6},
        {"8/8/8/8/8/8/1k6/4K2Q b - - 88 120", 14, -6},
        {"8/8/8/8/8/8/1k6/4K2Q b - - 90 120", 14, 0}}},
      {false,
       {{"6k1/8/5K2/8/8/8/8/R7 b - - 94 120", 12, -2},
        {"6k1/8/5K2/8/8/8/8/R7 b - - 96 120", 12, -2},
        {"6k1/8/5K2/8/8/8/8/R7 b - - 98 120", 12, 0}}},
  };
  for (const Group& group : groups) {
    if (group.deep && !QuickDeepSearches) continue;
    start(ShippedNetworkIni());
    for (const Row& row : group.rows) ExpectMateSearch(row.fen, row.depth, row.mate);
  }
}

TEST_F(UciPvSession, AnEndingSearchedDownTheClocksFindsTheMateAFreshEngineFinds) {
  // One engine searches the ending at each clock in turn, as an interface does when a user steps
  // back through a game. Near the limit every line is drawn within a few plies, and those scores,
  // stored deep, once decided the same positions at the lower clock, where a mate has room: the
  // last search gave a draw-like score and a drawing move, or a slower mate. It must find the
  // mate that a fresh engine finds at that clock.
  struct Row {
    const char* position;
    std::vector<int> clocks;  // searched in turn; the last one is judged
    int depth;
    int mate;
    bool deep;                // a search of a second or so in the release build
    bool infinite = false;    // the searches before the last are go infinite and stop
  };
  const std::vector<Row> rows = {
      {"6k1/8/4K3/8/8/8/8/R7 w - -", {98, 94}, 14, 3, false},
      {"6k1/8/4K3/8/8/8/8/R7 w - -", {97, 94}, 14, 3, false, true},
      {"8/1k6/8/2K5/8/8/8/4Q3 w - -", {98, 94}, 12, 3, false},
      {"8/1k6/8/2K5/8/8/8/4Q3 w - -", {97, 95, 92}, 12, 3, false},
      // The endings of the table above, run down the clocks, for the side that mates and for
      // the side that is mated.
      {"6k1/8/4K3/8/8/8/8/R7 w - -", {96, 95, 94, 93}, 14, 3, false},
      {"8/8/8/8/R3K3/8/k7/8 b - -", {84, 80, 78}, 18, -10, true},
      {"8/1k6/8/2K5/8/8/8/4Q3 w - -", {97, 95, 93}, 12, 3, false},
      {"8/8/8/8/8/8/2k5/K6Q w - -", {93, 91, 89}, 14, 5, true},
      {"8/8/8/8/8/8/1k6/4K2Q b - -", {90, 88, 86}, 14, -6, true},
      {"6k1/8/5K2/8/8/8/8/R7 b - -", {98, 96, 94}, 12, -2, false},
  };
  for (const Row& row : rows) {
    if (row.deep && !QuickDeepSearches) continue;
    start(ShippedNetworkIni());
    const auto fen = [&](int clock) {
      return std::string(row.position) + " " + std::to_string(clock) + " 120";
    };
    for (std::size_t i = 0; i + 1 < row.clocks.size(); ++i) {
      engine->sendLine("position fen " + fen(row.clocks[i]));
      if (row.infinite) {
        engine->sendLine("go infinite");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        engine->sendLine("stop");
      } else {
        engine->sendLine("go depth " + std::to_string(row.depth));
      }
      bestMove(120000);
    }
    ExpectMateSearch(fen(row.clocks.back()), row.depth, row.mate);
  }
}

TEST_F(UciPvSession, ABoundOnAMateThatACaptureMakesRoomForNamesTheMate) {
  // At half-move 99 only taking the rook leaves room for a mate; depth 10 fails high on it.
  start(ShippedNetworkIni());
  engine->sendLine("position fen 3k4/8/2K5/8/8/4Q3/8/6r1 w - - 99 120");
  engine->sendLine("go depth 12");
  std::vector<EngineLine> seen;
  EXPECT_EQ(BestMoveOf(bestMove(60000, &seen).text), "e3g1");
  bool depthTenNamesTheMate = false;
  for (const EngineLine& line : seen) {
    EXPECT_EQ(line.text.find("29599"), std::string::npos) << line.text;
    if (line.text.find(" depth 10 ") != std::string::npos && ClaimedMate(line.text) == 5)
      depthTenNamesTheMate = true;
  }
  EXPECT_TRUE(depthTenNamesTheMate);
}

}  // namespace
