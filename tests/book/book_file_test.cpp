// The book files: checked loading, learning into learn.book, growth and failed writes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>

#include "book/book_fixture.h"

namespace {

// An eight-slot image with one entry placed in its home slot, the key modulo the capacity, right
// after the 4-byte capacity header, so that a lookup finds it without probing; each case below
// damages or trims this image.
TEST_F(BookFileTest, LoadingAcceptsOnlyAWholeImage) {
  BookEntry entry{KeyAfter(StartFen, {"e2e4"}), 3, 1};
  u32 home = static_cast<u32>(entry.key) % 8;
  std::string good = Image(8, {});
  std::memcpy(&good[4 + 16 * home], &entry, 16);

  // message: whether loading must write anything to standard error. A capacity-0 image is well
  // formed, so it empties the book quietly.
  struct Case {
    const char* what;
    std::string bytes;
    u32 capacity;  // 0: the book must come out empty
    bool message;
  } cases[] = {
      {"whole image", good, 8, false},
      {"one byte short", good.substr(0, good.size() - 1), 0, true},
      {"one byte long", good + "x", 0, true},
      {"capacity only", good.substr(0, 4), 0, true},
      {"short header", good.substr(0, 3), 0, true},
      {"empty file", "", 0, true},
      {"capacity 0", Image(0, {}), 0, false},
      {"capacity beyond 32-bit sizes", std::string("\xff\xff\xff\x7f", 4) + good.substr(4), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes("tervik.book", c.bytes);
    // A four-slot book holding a stale key 99: every case must drop it, either by taking the whole
    // image's table or by coming out empty.
    TestBook t(4, &board);
    t.put(99, 1, 1);
    ::testing::internal::CaptureStderr();
    LoadBook(&t.book, "tervik.book");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.book.capacity, c.capacity);
    EXPECT_EQ(!err.empty(), c.message) << err;
    // Only the whole image keeps an entry: its one entry, with the counts it was written with.
    if (c.capacity) {
      EXPECT_EQ(t.book.used, 1u);
      const BookEntry* slot = FindBookSlot(&t.book, entry.key);
      ASSERT_NE(slot, nullptr);
      EXPECT_EQ(slot->countA, 3u);
      EXPECT_EQ(slot->countB, 1u);
    } else {
      EXPECT_EQ(t.book.used, 0u);
      EXPECT_EQ(FindBookSlot(&t.book, 99), nullptr);
    }
  }
}

// Unlike a damaged file, an absent one prints nothing. The book keeps its own table and capacity
// but loses every entry.
TEST_F(BookFileTest, AMissingFileEmptiesTheBookQuietly) {
  TestBook t(4, &board);
  t.put(99, 1, 1);
  ::testing::internal::CaptureStderr();
  LoadBook(&t.book, "tervik.book");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(t.book.used, 0u);
  BookEntry* slot = FindBookSlot(&t.book, 99);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->key, 0u) << "the old capacity stays, every slot empty";
}

// Reads learn.book back as a book.
TEST_F(BookFileTest, LearningCreditsTheEnginesOwnMovesByResult) {
  // White's win credits countA, Black's countB, and a draw credits both once.
  struct Case {
    int code;
    u32 countA, countB;
  } cases[] = {{LearnWhiteWon, 1, 0}, {LearnBlackWon, 0, 1}, {LearnDraw, 1, 1}};
  // A game where the engine plays White; every position is in neither book, so with the
  // default learn_oubext 2 the replay credits ply 0 and stops at ply 2 (third out of book).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    newGame({"e2e4", "e7e5", "g1f3", "b8c6"}, true);
    Board before = board;
    // Main and learn books both start with no table; learning reads learn.book from disk, which
    // newGame removed, and so builds a start-size table.
    BookPair pair{Book{nullptr, &board, 0, 0}, Book{nullptr, &board, 0, 0}, &board};
    LearnOnResult(&pair, history.get(), c.code);
    // The replay plays the game's moves on the board and must leave it as it found it.
    EXPECT_EQ(board.key, before.key);
    EXPECT_EQ(history->learnDone, 1);
    EXPECT_EQ(pair.learnBook.capacity, LearnBookStartCapacity);
    EXPECT_EQ(pair.learnBook.used, 1u);
    // 262148 = 4 + 16 x 16384: the header plus a start-size table of 16-byte slots, written in
    // full even with one entry used.
    EXPECT_EQ(fs::file_size("learn.book"), 262148u);
    // The temporary file through which the book is written is gone once it has been renamed to
    // learn.book.
    EXPECT_FALSE(fs::exists(TemporaryBookName()));
    LoadedBook loaded(&board);
    EXPECT_EQ(loaded.counts(history->entries[0].key), std::make_pair(c.countA, c.countB));
    EXPECT_EQ(loaded.counts(history->entries[1].key).first, ~0u) << "opponent move";
    EXPECT_EQ(loaded.counts(history->entries[2].key).first, ~0u) << "past the out-of-book run";
    // The table that learning made belongs to the caller.
    delete[] pair.learnBook.table;
  }
}

// The engine moves at plies 0, 2, 4 and 6. Plies 0 and 4 reach the same position, and so do plies
// 2 and 6, so each of those keys is credited twice.
TEST_F(BookFileTest, KnownPositionsExtendTheReplayAndRepeatsCountTwice) {
  ASSERT_TRUE(SetFen(&board, StartFen));
  // Knights out and back twice: the engine (White) reaches the start position's twin again.
  play({"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, true);
  TestBook main(64, &board);
  // Every position of the game is in the main book, so the replay never leaves the book and only
  // the ply limit ends it.
  for (u32 i = 0; i < history->count; ++i) main.put(history->entries[i].key, 0, 0);
  BookPair pair{main.book, Book{nullptr, &board, 0, 0}, &board};
  LearnOnResult(&pair, history.get(), LearnWhiteWon);
  LoadedBook loaded(&board);
  EXPECT_EQ(loaded.counts(history->entries[0].key), std::make_pair(2u, 0u));
  EXPECT_EQ(loaded.counts(history->entries[2].key), std::make_pair(2u, 0u));
  EXPECT_EQ(loaded.counts(history->entries[1].key).first, ~0u);
  delete[] pair.learnBook.table;
}

// One White game with engine plies 0, 2 and 4, learned as a draw, so `used` counts the credited
// positions.
TEST_F(BookFileTest, LimitsOfTheReplay) {
  ASSERT_TRUE(SetFen(&board, StartFen));
  play({"e2e4", "e7e5", "g1f3", "b8c6", "f1c4"}, true);
  TestBook main(64, &board);
  for (u32 i = 0; i < history->count; ++i) main.put(history->entries[i].key, 0, 0);
  struct Case {
    const char* what;
    i32 maxply, oubext;
    bool inMain;
    u32 credited;  // engine plies 0, 2, 4 credited in order
  } cases[] = {
      {"learn_maxply 0: the first ply only", 0, 2, true, 1},
      {"learn_maxply 2", 2, 2, true, 2},
      {"all known", 24, 2, true, 3},
      {"learn_oubext 0 ends at the first unknown position", 24, 0, false, 0},
      {"learn_oubext 1", 24, 1, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("learn.book");  // learning starts from the book on disk
    learn_maxply = c.maxply;
    learn_oubext = c.oubext;
    Book empty{nullptr, &board, 0, 0};
    // With every position in the main book only learn_maxply ends the replay. With an empty main
    // book every position is unknown and learn_oubext decides how many are credited.
    BookPair pair{c.inMain ? main.book : empty, Book{nullptr, &board, 0, 0}, &board};
    LearnOnResult(&pair, history.get(), LearnDraw);
    EXPECT_EQ(pair.learnBook.used, c.credited);
    delete[] pair.learnBook.table;
  }
}

// None of these codes is a learning result: no table is made, no file is written, and the game is
// not marked as learned.
TEST_F(BookFileTest, OtherCodesChangeAndWriteNothing) {
  play({"e2e4"}, true);
  BookPair pair{Book{nullptr, &board, 0, 0}, Book{nullptr, &board, 0, 0}, &board};
  for (int code : {0, 1, 3, 7, 9}) LearnOnResult(&pair, history.get(), code);
  EXPECT_EQ(pair.learnBook.table, nullptr);
  EXPECT_FALSE(fs::exists("learn.book"));
  EXPECT_EQ(history->learnDone, 0);
}

// With no moves to credit, learning still writes a start-size file and marks the game as learned.
TEST_F(BookFileTest, AnEmptyGameStillRewritesTheFile) {
  BookPair pair{Book{nullptr, &board, 0, 0}, Book{nullptr, &board, 0, 0}, &board};
  LearnOnResult(&pair, history.get(), LearnDraw);
  EXPECT_EQ(fs::file_size("learn.book"), 262148u);
  EXPECT_EQ(history->learnDone, 1);
  EXPECT_EQ(pair.learnBook.used, 0u);
  delete[] pair.learnBook.table;
}

// The book on disk holds 14896 fillers. Crediting the game's first position makes 14897 entries,
// past 110% of 16384, so the table doubles first and every filler must survive the rehash.
TEST_F(BookFileTest, TheTableGrowsPastNinetyOnePercentAndKeepsItsEntries) {
  play({"e2e4"}, true);
  TestBook learn(LearnBookStartCapacity, &board);
  FillToGrowth(&learn, 1, 2);
  ASSERT_TRUE(WriteBookFile(&learn.book, "learn.book"));  // learning reads the book on disk
  BookPair pair{Book{nullptr, &board, 0, 0}, learn.book, &board};
  LearnOnResult(&pair, history.get(), LearnWhiteWon);
  EXPECT_EQ(pair.learnBook.capacity, 2 * LearnBookStartCapacity);
  EXPECT_EQ(pair.learnBook.used, 14897u);
  EXPECT_EQ(fs::file_size("learn.book"), 4u + 16u * 2 * LearnBookStartCapacity);
  for (u64 k = 1; k <= FillersBeforeGrowth; ++k) {
    const BookEntry* slot = FindBookSlot(&pair.learnBook, FillerKey(k));
    ASSERT_TRUE(slot && slot->countA == 1 && slot->countB == 2) << k;
  }
  // TestBook releases book.table, so it takes the grown table from here on.
  learn.book = pair.learnBook;  // the grown table, released by TestBook
}

// The first learning writes learn.book with one credit. The second learning must fail to write,
// leaving that file as it was.
TEST_F(BookFileTest, AFailedWriteKeepsTheOldFileAndSaysSo) {
  play({"e2e4"}, true);
  BookPair pair{Book{nullptr, &board, 0, 0}, Book{nullptr, &board, 0, 0}, &board};
  LearnOnResult(&pair, history.get(), LearnWhiteWon);
  auto before = fs::file_size("learn.book");
  // The temporary file cannot be created where a directory of its name stands.
  fs::create_directory(TemporaryBookName());
  // Clears the mark that the first learning set, so that the game is learned again.
  history->learnDone = 0;
  ::testing::internal::CaptureStderr();
  LearnFromGame(&pair, history.get(), LearnWhiteWon);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Kann Datei learn.book nicht schreiben !\r\n");
  EXPECT_EQ(history->learnDone, 1);
  EXPECT_EQ(fs::file_size("learn.book"), before);
  LoadedBook loaded(&board);
  // The disk still shows one credit while memory holds two: a failed write rolls nothing back in
  // memory.
  EXPECT_EQ(loaded.counts(history->entries[0].key), std::make_pair(1u, 0u)) << "old file kept";
  const BookEntry* slot = FindBookSlot(&pair.learnBook, history->entries[0].key);
  EXPECT_EQ(slot->countA, 2u) << "the credit stays in memory";
  delete[] pair.learnBook.table;
}

// What this engine holds in memory may be stale: another engine of the folder may have
// learned since, or the file may be gone or damaged. Learning goes by the file.
TEST_F(BookFileTest, LearningAddsTheGameToTheBookOnDisk) {
  // mine lives only in this engine's memory table, while theirs is only in a file that another
  // engine wrote.
  const u64 mine = 0x1111111111111111ull, theirs = 0x2222222222222222ull;
  struct Case {
    const char* what;
    const char* disk;  // "theirs": a book with another engine's credits; "": none; else bytes
    const char* message;
  } cases[] = {
      {"another engine learned meanwhile", "theirs", ""},
      {"the file was removed", "", ""},
      {"the file is damaged", "xyz", "Damaged book file learn.book ignored !\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    newGame({"e2e4"}, true);
    if (std::string(c.disk) == "theirs") {
      TestBook other(LearnBookStartCapacity, &board);
      other.put(theirs, 0, 3);
      ASSERT_TRUE(WriteBookFile(&other.book, "learn.book"));
    } else if (*c.disk) {
      writeBytes("learn.book", c.disk);
    }
    // A memory table twice the start size, holding a credit that never reached the disk. After
    // learning, the file has the start size and lacks mine, so learning went by the file and not
    // by memory.
    TestBook memory(2 * LearnBookStartCapacity, &board);
    memory.put(mine, 5, 0);
    BookPair pair{Book{nullptr, &board, 0, 0}, memory.book, &board};
    ::testing::internal::CaptureStderr();
    LearnOnResult(&pair, history.get(), LearnWhiteWon);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    memory.book = pair.learnBook;  // the merged table, released by TestBook
    EXPECT_EQ(history->learnDone, 1);

    LoadedBook loaded(&board);
    EXPECT_EQ(loaded.book.capacity, LearnBookStartCapacity);
    EXPECT_EQ(loaded.counts(history->entries[0].key), std::make_pair(1u, 0u));
    EXPECT_EQ(loaded.counts(mine).first, ~0u) << "what only this engine's memory held";
    // Another engine's credits survive only when they were in a readable file. A damaged file is
    // reported, then replaced by a book built from this game alone.
    bool kept = *c.disk && std::string(c.disk) == "theirs";
    EXPECT_EQ(loaded.counts(theirs), kept ? std::make_pair(0u, 3u) : std::make_pair(~0u, ~0u));
    // The engine goes on with the book as written.
    EXPECT_EQ(pair.learnBook.capacity, loaded.book.capacity);
    EXPECT_EQ(pair.learnBook.used, loaded.book.used);
  }
}

// Another engine of the folder holds the lock; a lock on another open file of the lock file
// stands for it, as flock tells open files apart even within one process.
TEST_F(BookFileTest, ALockHeldElsewhereIsWaitedForAndGivenUpAfterSeconds) {
  // Two runs: the lock is released after 200 ms, or it is held until learning gives up.
  for (bool releasedSoon : {true, false}) {
    SCOPED_TRACE(releasedSoon ? "released after 200 ms" : "held throughout");
    newGame({"e2e4"}, true);
    // A second open file of the lock file, whose exclusive flock blocks learning's own flock.
    int other = ::open("learn.book.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    std::thread holder([&] {
      if (!releasedSoon) return;  // closed once learning has given up
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ::close(other);
    });
    BookPair pair{Book{nullptr, &board, 0, 0}, Book{nullptr, &board, 0, 0}, &board};
    ::testing::internal::CaptureStderr();
    // Blocks while it waits for the lock, so the holder thread releases it meanwhile or not at
    // all.
    LearnOnResult(&pair, history.get(), LearnDraw);
    std::string err = ::testing::internal::GetCapturedStderr();
    holder.join();
    // Learning has already given up by now, so closing the file here cannot let it in.
    if (!releasedSoon) ::close(other);
    EXPECT_EQ(history->learnDone, 1) << "the game is not tried again";
    if (releasedSoon) {
      EXPECT_EQ(err, "");
      // A draw credits the engine's first position once on each side.
      EXPECT_EQ(LoadedBook(&board).counts(history->entries[0].key), std::make_pair(1u, 1u));
    } else {
      // Giving up writes no file and makes no table, yet still marks the game as learned.
      EXPECT_EQ(err, "learn.book locked by another engine, game not learned !\r\n");
      EXPECT_FALSE(fs::exists("learn.book"));
      EXPECT_EQ(pair.learnBook.table, nullptr);
    }
    delete[] pair.learnBook.table;
  }
}

}  // namespace
