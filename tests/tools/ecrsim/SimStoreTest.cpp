// The simulator's file store on its own: paths, listing order, the PLU
// cursor and the state folder, without a line.

#include "ecrsim/SimStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace ecrsim;

namespace {

// The current folder's listing as cd and ls give it.
std::string ListAfterCd(TSimStore& store, const std::string& dir)
{
    if (!store.ChangeDir(dir))
        return "<no such folder>";
    return store.Listing();
}

} // namespace

TEST(SimStore, ListingOrderNumbersFirstThenBytes)
{
    TSimStore store;
    for (const char* name : {"ROWS", "10", "9", "007", "7", "a", "B"})
        store.Put(std::string("/fd0/1/n_snd/") + name, "xy");
    store.MakeFolder("/fd0/1/n_snd/8");
    store.MakeFolder("/fd0/1/n_snd/sub");
    // Equal numbers ("007", "7") fall back to byte order; folders take their
    // place by name and are marked.
    EXPECT_EQ(ListAfterCd(store, "/fd0/1/n_snd"),
              "007\t2\r\n7\t2\r\n8\t<DIR>\r\n9\t2\r\n10\t2\r\nB\t2\r\nROWS\t2\r\na\t2\r\nsub\t<DIR>\r\n");
    EXPECT_EQ(store.ListFiles("/fd0/1/n_snd/"), (std::vector<std::string>{"007", "7", "9", "10", "B", "ROWS", "a"}));
    // A file in a subfolder is not an entry of its parent.
    store.Put("/fd0/1/n_snd/sub/deep", "z");
    EXPECT_EQ(store.ListFiles("/fd0/1/n_snd").size(), 7u);
}

TEST(SimStore, PathsResolveAgainstTheCurrentFolder)
{
    TSimStore store;
    ASSERT_TRUE(store.ChangeDir("/fd0/4/"));
    EXPECT_EQ(store.CurrentDir(), "/fd0/4");
    struct {
        std::string path, resolved;
    } cases[] = {
        {"alte/3", "/fd0/4/alte/3"}, {"./oper/", "/fd0/4/oper"}, {"../1//n_snd", "/fd0/1/n_snd"},
        {"/../../sd0", "/sd0"},      {"..", "/fd0"},             {".", "/fd0/4"},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(store.Resolve(tc.path), tc.resolved) << tc.path;
    ASSERT_TRUE(store.ChangeDir("alte"));
    EXPECT_EQ(store.CurrentDir(), "/fd0/4/alte");
    // The façade's paths are absolute, whatever folder is current.
    store.Put("x/../tax", "t");
    EXPECT_EQ(store.Get("/tax"), "t");
    EXPECT_FALSE(store.Get("/fd0/4/alte/tax"));
}

TEST(SimStore, PluCursorPagesThroughThePluFolder)
{
    TSimStore store;
    for (int n : {3, 1, 2, 10, 7})
        store.Put("/sd0/db0/" + std::to_string(n), "plu," + std::to_string(n) + ",X\r\n");
    store.SetPageSize(2);
    struct {
        std::string dir, listing;
    } cases[] = {
        {"/sd0/db0/1", "1\t9\r\n2\t9\r\n"},
        {"/sd0/db0/3", "3\t9\r\n7\t9\r\n"},
        {"/sd0/db0/8", "10\t10\r\n"},
        {"/sd0/db0/11", ""},
        {"/sd0/db0/", "1\t9\r\n2\t9\r\n"}, // a plain cd puts the cursor back to 0
        {"/sd0/db0/7/", "7\t9\r\n10\t10\r\n"},
        {"/sd0/db0/x", "<no such folder>"},
        {"/sd0/db0/1/2", "<no such folder>"},
        {"/fd0/4/alte/3", "<no such folder>"}, // the cursor form only in the PLU folder
    };
    for (const auto& tc : cases)
        EXPECT_EQ(ListAfterCd(store, tc.dir), tc.listing) << tc.dir;
    // A failed cd leaves the position alone.
    EXPECT_EQ(store.CurrentDir(), "/sd0/db0");
    EXPECT_EQ(store.Listing(), "7\t9\r\n10\t10\r\n");
    store.SetPageSize(0);
    ASSERT_TRUE(store.ChangeDir("/sd0/db0/2"));
    EXPECT_EQ(store.Listing(), "2\t9\r\n3\t9\r\n7\t9\r\n10\t10\r\n");
    // Other folders are not paged.
    store.SetPageSize(1);
    EXPECT_EQ(ListAfterCd(store, "/fd0/4"), "alte\t<DIR>\r\noper\t<DIR>\r\n");
}

TEST(SimStore, ClearKeepsTheStandardFoldersAndForgetsThePosition)
{
    TSimStore store;
    store.FillSample(4);
    EXPECT_EQ(store.ListFiles("/sd0/db0").size(), 4u);
    EXPECT_EQ(store.ListFiles("/fd0/4/alte").size(), 3u);
    EXPECT_EQ(store.ListFiles("/fd0/4/oper").size(), 3u);
    EXPECT_EQ(store.ListFiles("/fd0/1/n_snd"), std::vector<std::string>{"ROWS"});
    store.MakeFolder("/extra");
    ASSERT_TRUE(store.ChangeDir("/extra"));
    store.Clear();
    EXPECT_TRUE(store.AllFiles().empty());
    EXPECT_EQ(store.CurrentDir(), "/");
    EXPECT_FALSE(store.ChangeDir("/extra"));
    for (const char* folder : {"/sd0/db0", "/fd0/1/n_snd", "/fd0/4/alte", "/fd0/4/oper", "/fd0", "/"})
        EXPECT_TRUE(store.IsFolder(folder)) << folder;
}

TEST(SimStore, StateFolderMirrorsTheStore)
{
    TempDir tmp;
    const std::string dir = tmp.File("state");
    TSimStore store;
    store.FillSample(2);
    store.Put("/fd0/4/oper/9", "gone soon");
    store.MakeFolder("/sd1/empty");
    std::string error;
    ASSERT_TRUE(store.Save(dir, error)) << error;
    EXPECT_EQ(tmp.Read("state/fd0/4/oper/9"), "gone soon");
    struct stat st {};
    EXPECT_EQ(::stat(tmp.File("state/sd1/empty").c_str(), &st), 0);

    // What the register lost goes; what lies outside its folders stays.
    tmp.Write("state/notes.txt", "mine");
    store.Delete("/fd0/4/oper/9");
    ASSERT_TRUE(store.Save(dir, error)) << error;
    EXPECT_EQ(::access(tmp.File("state/fd0/4/oper/9").c_str(), F_OK), -1);
    EXPECT_EQ(tmp.Read("state/notes.txt"), "mine");

    // Load adds to what a store holds: folders, files, files in new folders.
    TSimStore loaded;
    loaded.Put("/fd0/4/alte/7", "kept");
    ASSERT_TRUE(loaded.Load(dir, error)) << error;
    EXPECT_EQ(loaded.Get("/fd0/4/alte/7"), "kept");
    EXPECT_EQ(loaded.Get("/notes.txt"), "mine");
    EXPECT_TRUE(loaded.IsFolder("/sd1/empty"));
    for (const auto& [path, content] : store.AllFiles())
        EXPECT_EQ(loaded.Get(path), content) << path;

    // A missing folder is an empty one; one that cannot be written says so.
    ASSERT_TRUE(loaded.Load(tmp.File("nowhere"), error)) << error;
    tmp.Write("blocked", "a file where a folder should be");
    EXPECT_FALSE(store.Save(tmp.File("blocked"), error));
    EXPECT_EQ(error.rfind("Cannot create " + tmp.File("blocked"), 0), 0u) << error;
}
