// Several real engines in one working folder learn their games into one learn.book, as a
// tournament manager running games at once has them: every game is kept, the file is whole at
// every moment, and an engine killed while it learns costs at most its own game.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "book/book_fixture.h"
#include "protocol/engine_process.h"

namespace {

// Far above any answer of a busy machine: only a hang takes this long.
constexpr int HangBoundMs = 60000;

// learn.book as a reader finds it.
struct BookState {
  bool whole = false;
  u32 capacity = 0;
  u64 countA = 0, countB = 0;
};

// Whole: 4 + 16 x capacity bytes, a capacity that the start size and doubling make, and every
// key where a lookup finds it.
BookState ReadLearnBook(const std::string& folder) {
  // The size of the file this stream holds open, which a rename does not change.
  std::ifstream in(folder + "/learn.book", std::ios::binary | std::ios::ate);
  std::string bytes(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  BookState state;
  if (bytes.size() < 4) return state;
  std::memcpy(&state.capacity, bytes.data(), 4);
  if (state.capacity < LearnBookStartCapacity || !std::has_single_bit(state.capacity) ||
      bytes.size() != 4 + 16 * static_cast<std::size_t>(state.capacity))
    return state;
  std::vector<BookEntry> table(state.capacity);
  std::memcpy(table.data(), bytes.data() + 4, bytes.size() - 4);
  Book book{table.data(), nullptr, state.capacity, 0};
  for (const BookEntry& slot : table) {
    if (slot.key == 0) continue;
    if (FindBookSlot(&book, slot.key) != &slot) return state;
    state.countA += slot.countA;
    state.countB += slot.countB;
  }
  state.whole = true;
  return state;
}

// A book one position short of growing, its fillers without credits: the first game learned
// doubles it, while the engines started before hold the smaller one.
void SeedLearnBook(const std::string& folder) {
  TestBook seed(LearnBookStartCapacity, nullptr);
  FillToGrowth(&seed, 0, 0);
  std::string path = folder + "/learn.book";
  ASSERT_TRUE(WriteBookFile(&seed.book, path.c_str()));
}

std::unique_ptr<EngineProcess> StartXBoardEngine(const std::string& folder) {
  auto engine = std::make_unique<EngineProcess>(folder, std::vector<std::string>{"-xboard"});
  engine->sendLine("xboard");
  engine->sendLine("protover 2");
  EXPECT_TRUE(engine->readUntil("feature ", HangBoundMs, nullptr)) << engine->errorOutput();
  return engine;
}

void ExpectNoBookTrouble(const EngineProcess& engine) {
  std::string err = engine.errorOutput();
  for (const char* trouble : {"Damaged book file", "nicht schreiben", "not learned"})
    EXPECT_EQ(err.find(trouble), std::string::npos) << err;
}

TEST(LearnSharingSession, EnginesOfOneFolderKeepEveryGameInOneWholeBook) {
  constexpr int Engines = 6;
#if defined(__SANITIZE_THREAD__)
  constexpr int Rounds = 9;  // each engine start takes a second there; three kills still
#else
  constexpr int Rounds = 24;
#endif
  EngineFolder folder;
  SeedLearnBook(folder.path());
  std::vector<std::unique_ptr<EngineProcess>> engines;
  for (int e = 0; e < Engines; ++e) engines.push_back(StartXBoardEngine(folder.path()));
  std::mt19937 random(29);
  u64 credited = 0;  // White wins learned: one credit each, on the engine's one move

  for (int round = 0; round < Rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (auto& engine : engines) engine->send("new\nsd 1\ngo\n");
    for (auto& engine : engines)
      ASSERT_TRUE(engine->readUntil("move ", HangBoundMs, nullptr)) << engine->errorOutput();

    // Every third round one engine is killed a few milliseconds after its result.
    int victim = round % 3 == 2 ? round % Engines : -1;
    std::string pong = "pong " + std::to_string(100 + round);
    auto reader = std::make_unique<EngineProcess>(folder.path(), std::vector<std::string>{"-xboard"});
    for (int e = 0; e < Engines; ++e)
      engines[e]->send("result 1-0 {White wins}\n" + (e == victim ? "" : "ping " + pong.substr(5) + "\n"));
    if (victim >= 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
      engines[victim]->signal(SIGKILL);
      EXPECT_EQ(engines[victim]->waitForExit(HangBoundMs), -1);
    }
    for (int look = 0; look < 50; ++look) ASSERT_TRUE(ReadLearnBook(folder.path()).whole);
    for (int e = 0; e < Engines; ++e) {
      if (e == victim) continue;
      EXPECT_TRUE(engines[e]->readUntil(pong, HangBoundMs, nullptr)) << e;
    }

    // The engine started during the writes loaded a whole book.
    reader->sendLine("quit");
    EXPECT_EQ(reader->waitForExit(HangBoundMs), 0);
    ExpectNoBookTrouble(*reader);

    BookState book = ReadLearnBook(folder.path());
    ASSERT_TRUE(book.whole);
    EXPECT_EQ(book.countB, 0u);
    u64 sure = Engines - (victim >= 0 ? 1 : 0);
    EXPECT_GE(book.countA, credited + sure) << "a game of an engine that was not killed is lost";
    EXPECT_LE(book.countA, credited + Engines);
    credited = book.countA;
    if (victim >= 0) engines[victim] = StartXBoardEngine(folder.path());
  }

  EXPECT_EQ(ReadLearnBook(folder.path()).capacity, 2 * LearnBookStartCapacity);
  for (auto& engine : engines) {
    engine->sendLine("quit");
    EXPECT_EQ(engine->waitForExit(HangBoundMs), 0);
    ExpectNoBookTrouble(*engine);
  }
}

}  // namespace
