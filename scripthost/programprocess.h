#pragma once

// The program's processes: kitebench-program, found beside libScriptHost,
// started ahead of its run so that Run starts at once (one spare, warm, its
// engine made and its prelude evaluated), handed to a run, and ended.
#include <QString>
#include <sys/types.h>

struct TProgramProcess
{
    pid_t Pid = -1;
    int Data = -1;    // the host's end of the data socket, non-blocking
    int Control = -1; // the host's end of the control socket
    int PidFd = -1;   // readable once the process has ended
    bool Started() const { return Pid > 0; }
};

namespace ProgramProcesses {

// Starts the spare, unless one waits already.
void Prepare();
// The spare for a run (a new one is started in its place); not Started()
// when none could be started.
TProgramProcess Take();
// Ends AProcess at once (SIGKILL) unless it has ended; closes its sockets and
// reaps it when it is gone, without waiting for it.
void Kill(TProgramProcess &AProcess);
// Closes the sockets of a process that has ended or is ending by itself, and
// reaps it when it is gone.
void Release(TProgramProcess &AProcess);
// Whether AProcess has ended, and how: AStatus as waitpid gives it. Reaps it.
bool Ended(TProgramProcess &AProcess, int &AStatus);
// The executable that runs programs: KB_SCRIPT_PROGRAM, else kitebench-program
// beside this library.
QString Executable();

} // namespace ProgramProcesses
