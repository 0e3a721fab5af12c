// Thousands of random phone keys and clicks over every screen reachable from
// the database list: nothing may crash or hang, and every database file left
// behind must still open as a database.
#include <random>

#include "engine/pdb_database.h"
#include "list_fixture.h"

namespace {

class Monkey : public ListTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  Monkey() : ListTest(30, 10) {}
};

TEST_P(Monkey, RandomKeysNeverCrashHangOrDamageADatabase) {
  MakeDatabase("a.pdb", "A");
  MakeDatabase("sub/deeper/b.pdb", "B");
  // Mostly keys that stay on a screen; now and then one that leaves it, and
  // now and then the whole way to a new database, so deep screens are reached.
  const UINT common[] = {VK_F1, VK_RETURN, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_TAB, VK_SPACE,
                         '1',   '3',       '4',   'A',     'Q',     '.',      '\\',   'Y'};
  const UINT rare[] = {VK_F2, VK_BACK, VK_ESCAPE, '2', 'E', 'N'};
  const std::initializer_list<UINT> newDatabase = {'1', 'X', VK_F1, VK_F1, '1', 'C', VK_F1, VK_F1, '4', 'Y', VK_RETURN};
  std::mt19937 rng(GetParam());
  for (int i = 0; i < 1500; ++i) {
    unsigned dice = rng() % 100;
    if (dice < 2) {
      dev.Click(static_cast<int>(rng() % 30), static_cast<int>(rng() % 10));
    } else if (dice < 3) {
      dev.Resize(10 + static_cast<int>(rng() % 40), 4 + static_cast<int>(rng() % 20));
    } else if (dice < 6) {
      dev.Keys(newDatabase);
    } else if (dice < 16) {
      dev.Key(rare[rng() % std::size(rare)]);
    } else {
      dev.Key(common[rng() % std::size(common)]);
    }
  }
  dev.SetOnDry([] {});  // running out of keys is how this test ends
  // Exit and Back end the program; start it again until every key is used.
  for (int runs = 0; dev.Pending() > 0 && !dev.RanDry() && runs < 2000; ++runs) app.InitInstance();
  EXPECT_TRUE(dev.Pending() == 0 || dev.RanDry());

  app.m_database.CloseDatabase();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(files.Documents())) {
    if (entry.path().extension() != ".pdb") continue;
    CPDBDatabase db;
    ASSERT_TRUE(db.OpenDatabase(CString::FromUtf8(entry.path().string()))) << entry.path();
    EXPECT_TRUE(db.HasSchema()) << entry.path();
    EXPECT_GT(db.m_nFieldCount, 0) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Monkey, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
