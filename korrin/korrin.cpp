// korrin: unpacks an archive into a folder, opens a program, deletes the
// archive and closes.
//
//   korrin MODE DESTINATION ARCHIVE PROGRAM
//
// MODE "-debug" shows the arguments first.  The exit status is 0 when the
// archive was extracted and the program opened (Unit1.h lists the others).
#include "Unit1.h"

#include "vcl/sysutils.h"

#include <cstdio>

int main(int argc, char** argv)
{
    vcl::LoadProgramCommandLine(argc, argv);
    try {
        Application->Initialize();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korrin: %s\n", e.what());
        return rsFailed;
    }
    Application->Title = "Launcher helper";
    Application->CreateForm(Form1);
    Application->Run();
    const int status = Form1 ? Form1->RunStatus() : rsFailed;
    Application->DestroyComponents();
    return status;
}
