/*
 * Runs TRegistry against a real store file in a temporary folder and checks both what the class
 * answers and the text it leaves on disk. The fixture points XDG_CONFIG_HOME at a fresh folder for
 * each test, so the user's own settings are not touched. Registry objects share no state in these
 * tests except that file, which is how a second object sees what the first one wrote.
 */
#include "vcl/registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace vcl;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vclregXXXXXX";
        dir_ = mkdtemp(tmpl);
        // Copied before setenv, which may invalidate the pointer. had_ tells a variable that was
        // unset from one that was set but empty, so TearDown can restore either state.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved_ = old ? old : "";
        had_ = old != nullptr;
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        if (had_)
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // Write permission is given back first, because rm cannot empty a folder that is
        // read-only.
        std::system(("chmod -R u+w '" + dir_ + "'; rm -rf '" + dir_ + "'").c_str());
    }
    // Reads the file afresh on each call, so it shows what has reached the disk. A missing store
    // gives an empty string.
    std::string StoreText()
    {
        std::ifstream in(TRegistry::StorePath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_, saved_;
    bool had_ = false;
};

// The leading backslash is not part of the stored key name, as the section header checked below
// shows.
const char* kKey = "\\SOFTWARE\\Quorbit\\AutoRelease";

} // namespace

TEST_F(RegistryTest, WriteOverwriteDeleteWithCaseInsensitiveNames)
{
    EXPECT_EQ(TRegistry::StorePath(), dir_ + "/win32-registry/HKEY_CURRENT_USER.reg");
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    const double stamp = 41039.5;
    reg.WriteBinaryData("MyApp", &stamp, 8);
    EXPECT_TRUE(reg.ValueExists("myapp"));
    EXPECT_NE(StoreText().find("[SOFTWARE\\Quorbit\\AutoRelease]"), std::string::npos);
    // The double's eight bytes in memory order, lowest first: 41039.5 is 0x40E409F000000000.
    EXPECT_NE(StoreText().find("\"MyApp\"=hex(3):00,00,00,00,f0,09,e4,40"), std::string::npos);

    // Another case of the same name finds the value; written anew it takes
    // the new case.
    ASSERT_TRUE(reg.DeleteValue("MYAPP"));
    EXPECT_FALSE(reg.ValueExists("MyApp"));
    reg.WriteBinaryData("MYAPP", &stamp, 8);
    EXPECT_NE(StoreText().find("\"MYAPP\"="), std::string::npos);
    EXPECT_EQ(StoreText().find("\"MyApp\"="), std::string::npos);

    const double later = 41040.25;
    reg.WriteBinaryData("myapp", &later, 8);
    std::vector<uint8_t> back;
    ASSERT_TRUE(reg.ReadBinaryData("MyApp", back));
    double got;
    // Copied because a byte buffer can't portably be read through a double pointer.
    std::memcpy(&got, back.data(), 8);
    EXPECT_EQ(got, later);

    reg.WriteBinaryData("", &stamp, 8); // the key's unnamed value
    EXPECT_NE(StoreText().find("@=hex(3):"), std::string::npos);
    reg.CloseKey();

    // Another registry object, keys in another case: the same store.
    TRegistry again;
    ASSERT_TRUE(again.OpenKey("software\\QUORBIT\\autorelease", false));
    EXPECT_TRUE(again.ValueExists("MyApp"));
    EXPECT_TRUE(again.ValueExists(""));
}

TEST_F(RegistryTest, FailedWriteRaises)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    // A store folder that can't be written: root ignores permissions, so
    // replace the folder by a file instead.
    const std::string folder = dir_ + "/win32-registry";
    // The key is already open, so the failure has to come from the write. With a plain file in the
    // folder's place, no store can be created beneath it.
    std::system(("rm -rf '" + folder + "'").c_str());
    std::ofstream(folder) << "not a folder";
    try {
        const double v = 1;
        reg.WriteBinaryData("Name", &v, 8);
        ADD_FAILURE() << "no exception";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message, "Failed to set data for 'Name'");
    }
}

TEST_F(RegistryTest, NamesWithAnyCharacterRoundTrip)
{
    // These characters have a meaning in the store's text format: line ends, quotes, backslashes
    // and the bracket that closes a key.
    const std::string names[] = {"line\nbreak", "cr\rhere", "quote\"and\\slash", "tab\tand ]["};
    {
        // The inner scope ends the writing object first, so the names read below must come from
        // the file.
        TRegistry r;
        ASSERT_TRUE(r.OpenKey(kKey, true));
        for (size_t i = 0; i < std::size(names); ++i) {
            // The index serves as the value, so two names confused with each other would show up
            // as the wrong byte.
            const uint8_t byte = uint8_t(i);
            r.WriteBinaryData(names[i], &byte, 1);
        }
    }
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(kKey, false));
    for (size_t i = 0; i < std::size(names); ++i) {
        std::vector<uint8_t> data;
        ASSERT_TRUE(r.ReadBinaryData(names[i], data)) << names[i];
        EXPECT_EQ(data, std::vector<uint8_t>{uint8_t(i)});
    }
    // Would be found if the line break had cut the first name short.
    EXPECT_FALSE(r.ValueExists("line"));
}

TEST_F(RegistryTest, ADamagedStoreIsRefusedWithAClearError)
{
    // In turn: a name without its closing quote, digits that are not hex, an empty element, a
    // number too large for a byte, and text where no key has been opened.
    const std::string lines[] = {"\"unclosed=hex(3):01", "\"a\"=hex(zz):01", "\"a\"=hex(3):1,,2", "\"a\"=hex(3):100",
                                 "a value without a key"};
    for (const std::string& bad : lines) {
        SCOPED_TRACE(bad);
        std::string text = "Windows Registry Editor Version 5.00\n\n";
        // Value lines get a key above them, so that the line itself is the only damage. The last
        // case goes without one.
        if (bad[0] == '"')
            text += "[SOFTWARE\\Quorbit\\AutoRelease]\n";
        text += bad + "\n";
        mkdir((dir_ + "/win32-registry").c_str(), 0700);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the registry reads it.
        std::ofstream(TRegistry::StorePath()) << text;
        TRegistry r;
        try {
            // Either call may be the one that raises. Opening with the create flag matters, since
            // that is the mode that could write a new store over the damaged one.
            r.OpenKey(kKey, true);
            r.ValueExists("a");
            ADD_FAILURE() << "no exception";
        } catch (const ERegistryException& e) {
            EXPECT_NE(e.Message.find("is damaged at line"), std::string::npos) << e.Message;
        }
        EXPECT_EQ(StoreText(), text); // not written over
    }
}
