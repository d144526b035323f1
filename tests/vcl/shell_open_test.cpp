// The desktop's "open" on POSIX waits for the opener's verdict; the
// application's windows are served all the while.
#include "support/temp_dir.h"
#include "vcl/forms.h"
#include "vcl/scripted.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace vcl;

using testutil::TempDir;

namespace {

// PATH holds only `folder` while it lives.
class OnlyOnPath {
public:
    explicit OnlyOnPath(const std::string& folder)
    {
        const char* old = std::getenv("PATH");
        saved_ = old ? old : "";
        setenv("PATH", folder.c_str(), 1);
    }
    ~OnlyOnPath() { setenv("PATH", saved_.c_str(), 1); }
    OnlyOnPath(const OnlyOnPath&) = delete;
    OnlyOnPath& operator=(const OnlyOnPath&) = delete;

private:
    std::string saved_;
};

} // namespace

TEST(ShellOpen, MessagesAreProcessedWhileTheOpenerDecides)
{
    Application->Initialize();
    TempDir t;
    std::ofstream(t.path + "/doc.txt") << "text";
    const std::string bin = t.path + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\n/bin/sleep 1\nexit 4\n";
    chmod((bin + "/xdg-open").c_str(), 0755);

    bool returned = false, servedWhileWaiting = false;
    scripted::PostAction([&] { servedWhileWaiting = !returned; });
    intptr_t result;
    {
        OnlyOnPath path(bin);
        result = reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", "doc.txt", "", t.path.c_str(), SW_SHOW));
        returned = true;
    }
    EXPECT_EQ(result, SE_ERR_NOASSOC);
    EXPECT_TRUE(servedWhileWaiting);
    Application->ProcessMessages(); // runs the action when nothing else did
}
